// An active announcement that a swipe from right to left clears. The swipe is
// refused when it completes: the tile snaps back, and the list moves it to the
// past section once the cleared set has changed.
#pragma once

#include <QWidget>
#include <optional>

class QLabel;

namespace zumbel {

class AnnouncementTile;

class DismissibleAnnouncementTile : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of tile.
    explicit DismissibleAnnouncementTile(AnnouncementTile *tile, QWidget *parent = nullptr);

    AnnouncementTile *tile() const { return tile_; }
    void setClearLabel(const QString &text);
    // How far (of the width) the tile must travel for the swipe to complete.
    static constexpr double kThreshold = 0.4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clearRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTile(int offset);

    AnnouncementTile *tile_;
    QWidget *background_;
    QLabel *icon_;
    QLabel *label_;
    std::optional<qreal> pressX_;
    int offset_ = 0;
    bool dragging_ = false;
};

} // namespace zumbel
