// The announcements destination ("/announcements"): the school's
// announcements, active first and then those cleared on this device, with
// swipe or "Mark as read" to clear, a detail sheet, deletion for super
// administrators and administrators, and "New" for anyone with a role.
#pragma once

#include "app/data/models/announcement.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zumbel {

class AnnouncementTile;
class AppUser;
class DismissibleAnnouncementTile;
class ZumbelEmptyState;

namespace platform::ui {
class PullToRefresh;
}

class AnnouncementsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // Only super administrators and administrators delete.
    static bool mayDelete(const std::optional<AppUser> &user);
    // The class a new announcement is locked to: none for those two roles,
    // else the first role's class (which may itself be none).
    static std::optional<QString> createClassFor(const std::optional<AppUser> &user);

    // Opens the detail sheet and, once it closes, does what was chosen there.
    QCoro::Task<void> openDetail(Announcement announcement, bool mayDelete, bool isCleared = false);

    // Tiles in list order.
    QList<DismissibleAnnouncementTile *> activeTiles() const;
    QList<AnnouncementTile *> pastTiles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void renderList(const QList<Announcement> &list, const QStringList &cleared);
    void placeNewButton();
    void openCreate();
    void refresh();
    // The notifier holds on through the request; no container is needed after it starts.
    static QCoro::Task<void> deleteQuietly(platform::state::ProviderContainer &container, QString id);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QLabel *title_;
    QToolButton *refreshButton_;
    QStackedWidget *stack_;
    QWidget *loading_;
    QWidget *error_;
    QLabel *errorHeading_;
    QLabel *errorText_;
    ZumbelEmptyState *empty_;
    platform::ui::PullToRefresh *pull_;
    QVBoxLayout *activeColumn_;
    QWidget *allCleared_;
    QLabel *allClearedTitle_;
    QLabel *allClearedText_;
    QWidget *pastHeader_;
    QLabel *pastTitle_;
    QVBoxLayout *pastColumn_;
    QPushButton *newButton_;
    QHash<QString, DismissibleAnnouncementTile *> active_;
    QHash<QString, AnnouncementTile *> past_;
    QString tileLanguage_;
};

} // namespace zumbel
