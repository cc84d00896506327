// One announcement in the list: badge, urgency, age, title, two lines of the
// body, photo thumbnails and a footer; a past (cleared) tile is dimmed and
// never urgent. The whole tile is one tap target.
#pragma once

#include "app/data/models/announcement.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <QFrame>

class QLabel;

namespace zumbel {

class AppLocalizations;
class TilePhotoPreview;

namespace platform::ui {
class StatusPill;
}

class AnnouncementTile : public QFrame {
    Q_OBJECT
public:
    AnnouncementTile(platform::state::ProviderContainer &container, Announcement announcement, bool cleared,
                     QWidget *parent = nullptr);

    const Announcement &announcement() const { return announcement_; }
    bool isCleared() const { return cleared_; }
    TilePhotoPreview *photoPreview() const { return preview_; }

    // Texts and colours for the current language and theme, ages against now.
    void apply(const AppLocalizations &texts, const QDateTime &now);

    // Whole units, truncated: minutes, hours, days, then the date ("d MMM").
    static QString timeAgo(const AppLocalizations &texts, const QDateTime &createdAt, const QDateTime &now);
    // "Sent" in green with a sent time, else "Scheduled" in yellow.
    static void applyStatus(platform::ui::StatusPill *chip, const AppLocalizations &texts, bool sent);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideBody();

    Announcement announcement_;
    bool cleared_;
    QLabel *badge_;
    platform::ui::StatusPill *urgent_;
    QLabel *age_;
    QLabel *title_;
    QLabel *body_;
    TilePhotoPreview *preview_ = nullptr;
    QLabel *audienceIcon_;
    QLabel *audience_;
    QLabel *photoIcon_ = nullptr;
    QLabel *photoCount_ = nullptr;
    platform::ui::StatusPill *status_;
    QLabel *check_ = nullptr;
    bool pressed_ = false;
};

} // namespace zumbel
