// One child's row in the daily log list: avatar with a status dot, the name
// with an allergy badge, a subtitle and a status pill, all from the child and
// its log of the shown day. What a tap does is the list's choice.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/daily_log.h"

#include <QFrame>
#include <QPixmap>
#include <optional>

namespace zumbel {

class ZumbelAvatar;

enum class DailyLogStatus { absent, complete, inProgress, notStarted };

// The first rule that holds: absent, complete, in progress, not started.
DailyLogStatus dailyLogStatus(const std::optional<DailyLog> &log);
// Present with both a breakfast and a lunch status, whatever their values.
bool isLogComplete(const DailyLog &log);
QColor dailyLogStatusColor(DailyLogStatus status, const QColor &hint);
QString dailyLogStatusLabel(const QWidget *widget, DailyLogStatus status);
// The absence reason, the arrival mood, "Present" or the child's age.
QString dailyLogSubtitle(const QWidget *widget, const Child &child, const std::optional<DailyLog> &log);

// The tile is painted, the card, the initials and the status dot included;
// only a child's picture is a widget (with the dot above it), so a class of
// tiles is built and styled quickly. Screen readers get the painted texts
// from the tile's accessible name and description.
class DailyLogChildTile : public QFrame {
    Q_OBJECT
public:
    explicit DailyLogChildTile(QWidget *parent = nullptr);

    void setChild(const Child &child, const std::optional<DailyLog> &log);
    DailyLogStatus status() const { return status_; }
    // Before any cut for want of room.
    const QString &subtitle() const { return subtitleText_; }
    // What the status pill says, in its colour.
    const QString &statusText() const { return statusText_; }
    QColor statusColor() const;
    bool showsAllergyBadge() const { return child_ && child_->hasAllergyAlert(); }
    // The name is struck through when the child is absent.
    QFont nameFont() const;
    // Where the status dot shows.
    QRect statusDotRect() const;
    // Where the subtitle shows; its tooltip shows it whole.
    QRect subtitleRect() const { return parts().subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Parts {
        QRect avatar, name, badge, subtitle, pill;
    };
    struct Card {
        QColor background, border;
    };
    Card card() const;
    // Where each part goes at the tile's size, mirrored right to left.
    Parts parts() const;
    QFont subtitleFont() const;
    QFont pillFont() const;
    void restyle();
    // The texts' sizes, again whenever a text or a font changes.
    void measure();
    void showPicture();
    void placeAvatar();

    std::optional<Child> child_;
    std::optional<DailyLog> log_;
    DailyLogStatus status_ = DailyLogStatus::notStarted;
    QString subtitleText_;
    QString statusText_;
    QSize nameSize_;
    QSize pillSize_;
    int subtitleHeight_ = 0;
    QFont measuredFont_;
    QPixmap allergyIcon_;
    // Made for a child with a picture.
    ZumbelAvatar *avatar_ = nullptr;
    QWidget *dot_ = nullptr;
};

} // namespace zumbel
