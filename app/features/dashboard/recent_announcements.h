// The three newest announcements under "Recent Notices", with "See all".
// Rows do not react to taps; a failed list hides them.
#pragma once

#include "app/data/models/announcement.h"
#include "platform/state/state.h"

#include <QFrame>
#include <QWidget>

class QVBoxLayout;

namespace zumbel {

class AppLocalizations;

class AnnouncementRow : public QFrame {
    Q_OBJECT
public:
    AnnouncementRow(const Announcement &announcement, const AppLocalizations &texts, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool urgent_;
};

class RecentAnnouncements : public QWidget {
    Q_OBJECT
public:
    explicit RecentAnnouncements(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();

    platform::state::ProviderWatcher *watcher_;
    QVBoxLayout *rows_;
};

} // namespace zumbel
