// The profile page (the shell's last destination, "/profile"): who is signed
// in, their picture, name and birthday to change, theme and language, the
// password, an update check, sign-out and account deletion.
#pragma once

#include "app/data/models/zumbel_role.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace zumbel {

class AppLocalizations;
class ProfileFieldRow;
class ProfileHeader;

namespace platform::ui {
class NavigationTile;
}

// Name editing, name saving and birthday loading are kept as plain members with read-only getters,
// so callers can look at that state but only the screen's own code changes it.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // Empty at construction, so an empty value alone does not mean that no birthday is stored;
    // read it together with isLoadingDateOfBirth().
    std::optional<QDate> dateOfBirth() const { return dateOfBirth_; }
    bool isLoadingDateOfBirth() const { return loadingDateOfBirth_; }
    bool isEditingName() const { return editingName_; }
    bool isSavingName() const { return savingName_.isBusy(); }
    ProfileHeader *header() const { return header_; }

    // Static, so a role's wording can be had from the texts and the role alone, without building a
    // screen.
    static QString localizedRole(const AppLocalizations &texts, ZumbelRole role);
    // The first birthday the picker offers.
    static QDate earliestBirthday() { return QDate(1940, 1, 1); }
    // Where the picker opens without a stored birthday.
    static QDate defaultBirthday() { return QDate(1990, 1, 1); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void restyleButtons();
    void startEditing();
    void cancelEditing();
    void showMessage(const QString &text);

    // QCoro starts a task at the call, so the part before its first suspension runs inside the
    // caller. The non-static tasks reach the screen through a bare this, which does not keep it
    // alive across a co_await.
    QCoro::Task<void> loadDateOfBirth();
    QCoro::Task<void> saveName();
    QCoro::Task<void> pickBirthday();
    QCoro::Task<void> changePassword();
    QCoro::Task<void> confirmSignOut();
    QCoro::Task<void> deleteAccount();
    // Static: it has no this, so it depends on no screen.
    static QCoro::Task<void> checkForUpdates();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QStackedWidget *stack_;
    ProfileHeader *header_;
    QLabel *personalLabel_;
    ProfileFieldRow *emailRow_;
    ProfileFieldRow *birthdayRow_;
    QLabel *workLabel_;
    ProfileFieldRow *roleRow_;
    QFrame *schoolDivider_;
    ProfileFieldRow *schoolRow_;
    QLabel *appearanceLabel_;
    QLabel *securityLabel_;
    platform::ui::NavigationTile *changePassword_;
    QPushButton *checkUpdates_;
    QPushButton *signOut_;
    QPushButton *deleteAccount_;

    bool editingName_ = false;
    // The callback reaches render() through the captured this, which stays right because a QWidget
    // can be neither copied nor moved.
    platform::ui::ActionFlag savingName_{[this](bool) { render(); }};
    std::optional<QDate> dateOfBirth_;
    bool loadingDateOfBirth_ = true;
};

} // namespace zumbel
