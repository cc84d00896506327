// One square tile of the gallery: the stored photo through its signed link
// (fetched once, when the tile is made), a badge with the number of tagged
// children, a tap that opens the photo and a long press for its actions.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

class QLabel;

#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

class PhotoRepository;

namespace platform::ui {
class NetworkImageView;
class Spinner;
} // namespace platform::ui

class PhotoTile : public QWidget {
    Q_OBJECT
public:
    PhotoTile(QJsonObject row, std::shared_ptr<PhotoRepository> repository, QWidget *parent = nullptr);

    QString photoId() const;
    const QJsonObject &row() const { return row_; }
    // A reloaded list hands the tile its fresh row; the link stays.
    void setRow(QJsonObject row);
    const std::optional<QString> &url() const { return url_; }
    int tagCount() const;
    // None: a long press does nothing.
    void setLongPress(std::function<void()> action) { longPress_ = std::move(action); }
    bool hasLongPress() const { return bool(longPress_); }

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> load();
    void placeBadge();

    QJsonObject row_;
    std::shared_ptr<PhotoRepository> repository_;
    std::optional<QString> url_;
    std::function<void()> longPress_;
    platform::ui::NetworkImageView *image_;
    platform::ui::Spinner *spinner_;
    QLabel *badge_;
    QTimer pressTimer_;
    bool longPressed_ = false;
};

} // namespace zumbel
