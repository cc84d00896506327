// A picture loaded from a web address through one disk cache shared by the
// program, with a placeholder while there is none or it loads, and a broken
// mark when it cannot be loaded.
#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zumbel::platform::ui {

class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Broken };
    enum class Shape { Rectangle, Circle };

    explicit NetworkImageView(QWidget *parent = nullptr);
    ~NetworkImageView() override;

    // The cache folder; call before the first image loads (tests use a temporary one).
    static void setCacheDirectory(const QString &path);
    static QNetworkAccessManager *network();

    // The same address again keeps what is shown; an empty one shows the placeholder.
    void setUrl(const QUrl &url);
    QUrl url() const { return url_; }
    State state() const { return state_; }
    QImage image() const { return image_; }

    void setShape(Shape shape);
    void setCornerRadius(int radius);
    // Drawn behind everything and alone while there is no picture.
    void setPlaceholderColor(std::optional<QColor> color);
    // Symbol on the placeholder (none by default).
    void setPlaceholderIcon(const QString &name);
    // Whether the broken mark is drawn (avatars show only their tint instead).
    void setBrokenMarkVisible(bool visible);

signals:
    void stateChanged(zumbel::platform::ui::NetworkImageView::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setState(State state);
    void finished(QNetworkReply *reply);

    QUrl url_;
    QImage image_;
    QPointer<QNetworkReply> reply_;
    State state_ = State::Empty;
    Shape shape_ = Shape::Rectangle;
    int radius_ = 0;
    std::optional<QColor> placeholder_;
    QString placeholderIcon_;
    bool brokenMark_ = true;
};

} // namespace zumbel::platform::ui
