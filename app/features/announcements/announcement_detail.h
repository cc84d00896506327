// The detail sheet's content: urgency banner, title, facts, photos, the whole
// body and the actions offered. Each action closes the sheet with its choice;
// the screen acts once the sheet is closed.
#pragma once

#include "app/data/models/announcement.h"
#include "platform/state/state.h"

#include <QWidget>

class QPushButton;

namespace zumbel {

class AppLocalizations;

class AnnouncementDetail : public QWidget {
    Q_OBJECT
public:
    enum class Action { MarkAsRead, MoveBackToActive, Delete };

    AnnouncementDetail(platform::state::ProviderContainer &container, Announcement announcement, bool isCleared,
                       bool mayDelete, const AppLocalizations &texts, QWidget *parent = nullptr);

    // Sent time, or the creation time without one: "d MMMM yyyy · HH:mm".
    static QString shownTime(const Announcement &announcement);

private:
    QPushButton *actionButton(const QString &name, const QString &icon, const QString &text, Action action,
                              const QColor &color);
};

} // namespace zumbel
