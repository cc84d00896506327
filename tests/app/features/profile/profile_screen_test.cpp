/*
 * Drives the profile page, its sheets and its dialogs end to end against a test backend.
 * ProfileFixture makes a user with a school and a role through the service, signs in through the
 * auth notifier and moves to the page; a test then presses widgets found by object name, waits for
 * the outcome and checks it in the widgets, in the providers and in the backend's rows. Saves and
 * sign-ins finish later, so a press is followed by a wait before its result is read. Steps within
 * a test build on one another, so their order matters: a row or account deleted halfway stays
 * deleted for the rest.
 */
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/calendar/calendar_providers.h"
#include "app/features/profile/change_password_sheet.h"
#include "app/features/profile/profile_header.h"
#include "app/features/profile/profile_option_button.h"
#include "app/features/profile/profile_screen.h"
#include "app/l10n/locale_notifier.h"
#include "platform/core/uuid.h"
#include "platform/ui/date_picker.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_avatar.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/backend/support/backend_fixture.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

using namespace zumbel;
using namespace zumbel::test;

namespace {

using UserState = platform::state::AsyncValue<std::optional<AppUser>>;

// Reads the stored row through the service, apart from the app's own client, so a test compares
// what was written with what the page claims. With no matching row the array is empty and at(0) is
// undefined, which gives an empty object: a missing row reads as empty strings.
QJsonObject profileRow(const QString &userId)
{
    const HttpReply reply = serviceRequest("GET", "/rest/v1/user_profiles?select=*&id=eq." + userId);
    return reply.json().toArray().at(0).toObject();
}

// Writes columns behind the app's back: no provider hears of it, so call it before the sign-in or
// the read that should see the change. The reply is not looked at here.
void patchProfile(const QString &userId, const QJsonObject &changes)
{
    serviceRequest("PATCH", "/rest/v1/user_profiles?id=eq." + userId, QJsonDocument(changes).toJson(),
                   {{"Content-Type", "application/json"}});
}

// A teacher (or another role) of a named school, signed in through the
// notifier, on the profile page.
struct ProfileFixture : AppScreenFixture {
    TestUser user;
    // Kept as a member because tests compare the page's school row with it. It is initialised
    // before the constructor body, which creates the school under this name.
    QString schoolName = uniqueName(QStringLiteral("Sunflowers"));
    QString schoolId;

    // Runs in a fixed order: account, school, role and name first, then the sign-in, then the
    // page. A test body starts with the page open and its birthday already read.
    explicit ProfileFixture(const QString &fullName = QStringLiteral("Anna van Wyk"),
                            const QString &role = QStringLiteral("teacher"), AppTestScope::Options options = {})
        : AppScreenFixture(std::move(options))
    {
        user = signUpUser(QStringLiteral("profile"));
        schoolId = createSchool(schoolName);
        grantRole(user, schoolId, role);
        // Written before the sign-in so that the user loaded by it already carries this name.
        patchProfile(user.id, {{"full_name", fullName}});
        runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
        waitFor("/home");
        // The sign-in itself ends on /home, so the move to the profile comes after that arrival.
        router->go("/profile");
        waitFor("/profile");
        // EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor. The null check comes first because the screen may not be built yet.
        EXPECT_TRUE(waitUntil([&] { return screen() && !screen()->isLoadingDateOfBirth(); }));
    }
    ProfileScreen *screen() const { return find<ProfileScreen>("profileScreen"); }
    // Returns a snapshot by value; call it again after an action instead of keeping the result.
    UserState state() { return scope.container().read(authNotifierProvider); }
    // Null when no sheet, dialog or picker is open; the tests wait for that null to know that one
    // has closed.
    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        // Looks only inside the topmost modal, so a widget of the same name on the page behind it
        // is not found. Gives null both when no modal is open and when the name is missing.
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    void clickInModal(const QString &name)
    {
        auto *widget = inModal(name);
        // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with
        // its next line.
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void typeInModal(const QString &name, const QString &text)
    {
        auto *edit = inModal<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        // Emptied first, so that typing a second time replaces the text. The keys then go through
        // the field's own input handling instead of setText.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QString modalText(const QString &name) const
    {
        auto *label = inModal<QLabel>(name);
        // A hidden label counts as no text, so an error label that exists but is not shown reads
        // as an empty string, the same as one that is missing.
        return label && label->isVisibleTo(top()) ? label->text() : QString();
    }
};

} // namespace

// Takes the first letter of the first and of the last word, in capitals. "  anna   van  wyk " has
// the words anna, van and wyk and gives "AW"; runs of blanks make no empty words. One word gives
// one letter, and no word at all gives "?".
TEST(ProfileScreen, Initials)
{
    struct Case {
        const char *name;
        const char *initials;
    };
    const Case cases[] = {
        {"anna marie", "AM"}, {"  anna   van  wyk ", "AW"}, {"anna", "A"}, {"", "?"}, {"   ", "?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProfileHeader::initials(c.name), QString(c.initials)) << c.name;
}

// Both checks return a message key or nothing; value_or turns nothing into an empty string, so ""
// in the table means that the field is accepted.
TEST(ProfileScreen, PasswordChecks)
{
    struct Case {
        const char *what;
        QString password;
        QString confirmation;
        const char *passwordError;
        const char *confirmationError;
    };
    // The two fields are judged apart: seven equal characters fail the length check but pass as a
    // confirmation. The comparison is exact, so "abcdefgh " with its blank differs from
    // "abcdefgh".
    const Case cases[] = {
        {"both empty", "", "", "required", "required"},
        {"seven characters", "abcdefg", "abcdefg", "minimum8Characters", ""},
        {"eight characters", "abcdefgh", "abcdefgh", "", ""},
        {"differs in case only", "abcdefgh", "ABCDEFGH", "", "passwordsDoNotMatch"},
        {"a trailing blank counts", "abcdefgh ", "abcdefgh", "", "passwordsDoNotMatch"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ChangePasswordSheet::newPasswordError(c.password).value_or(QString()), QString(c.passwordError))
            << c.what;
        // The confirmation comes first and the password second; both are strings, so a swap would
        // still compile.
        EXPECT_EQ(ChangePasswordSheet::confirmationError(c.confirmation, c.password).value_or(QString()),
                  QString(c.confirmationError))
            << c.what;
    }
}

TEST(ProfileScreen, ShowsTheStaffMemberAndSetsThemeAndLanguage)
{
    ProfileFixture f;
    EXPECT_EQ(f.shown("profileName"), "Anna van Wyk");
    // The account was just made and no picture was set for it, so there is no address to show.
    EXPECT_EQ(f.get<ZumbelAvatar>("profileAvatar")->avatarUrl(), std::nullopt);
    EXPECT_EQ(f.shown("profileRoleChipText"), "Teacher");
    EXPECT_EQ(f.shown("profileEmailChipText"), f.user.email);
    EXPECT_EQ(f.shown("profileEmailRowValue"), f.user.email);
    // The fixture writes no date of birth, so the row shows its placeholder.
    EXPECT_EQ(f.shown("profileBirthdayRowValue"), "Not set");
    EXPECT_EQ(f.shown("profileRoleRowValue"), "Teacher");
    EXPECT_EQ(f.shown("profileSchoolRowValue"), f.schoolName);

    // Nothing chosen: "System" is highlighted; English stores "en".
    auto *system = f.get<ProfileOptionButton>("languageOptionSystem");
    // Both buttons are held across the change of language: the page is expected to update them in
    // place and not to build new ones.
    auto *english = f.get<ProfileOptionButton>("languageOptionEnglish");
    EXPECT_TRUE(system->isSelected());
    QTest::mouseClick(english, Qt::LeftButton);
    // Both halves are waited for together, as the old option has to lose its highlight when the
    // new one gains it.
    EXPECT_TRUE(waitUntil([&] { return english->isSelected() && !system->isSelected(); }));
    EXPECT_EQ(f.scope.container().read(localeProvider), QStringLiteral("en"));
    // The provider shows the choice for this run; the preference is what a later start can read,
    // so both are checked.
    EXPECT_EQ(f.scope.preferences()->getString(LocaleNotifier::preferenceKey()), QStringLiteral("en"));

    // Afrikaans re-texts the page in place.
    f.click("languageOptionAfrikaans");
    // This text is the signal that the page has changed language; the texts after it are then read
    // without a further wait.
    EXPECT_TRUE(waitUntil([&] { return f.shown("profileRoleRowValue") == "Onderwyser"; }));
    EXPECT_EQ(f.shown("profileBirthdayRowValue"), "Nie gestel nie");
    EXPECT_EQ(f.get<QPushButton>("checkForUpdatesButton")->text(), "Kyk vir opdaterings");

    auto *dark = f.get<ProfileOptionButton>("themeOptionDark");
    QTest::mouseClick(dark, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dark->isSelected(); }));
    EXPECT_EQ(f.scope.container().read(themeModeProvider), ThemeMode::Dark);
    // The options exclude one another: choosing Dark must leave System without its highlight.
    EXPECT_FALSE(f.get<ProfileOptionButton>("themeOptionSystem")->isSelected());
}

// Puts the screen straight into a window host without a router, so the test does not depend on
// where a user without a role is sent after signing in.
TEST(ProfileScreen, AUserWithoutRolesShowsNoRoleAndNoSchool)
{
    const TestUser user = signUpUser(QStringLiteral("norole"));
    AppTestScope scope;
    runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
    // Declared after the scope and therefore destroyed before it, so the container outlives the
    // window that shows the screen.
    platform::ui::WindowHost host;
    auto *screen = new ProfileScreen(scope.container());
    host.setContent(screen);
    host.resize(800, 900);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingDateOfBirth(); }));
    auto *role = screen->findChild<QLabel *>("profileRoleRowValue");
    EXPECT_EQ(role->text(), "No role assigned");
    // The two parts differ when empty: the role chip is not built at all, while the school row
    // exists and is hidden. The last line needs the row to exist, since it calls a method on it.
    EXPECT_EQ(screen->findChild<QWidget *>("profileRoleChip"), nullptr);
    EXPECT_NE(screen->findChild<QWidget *>("profileEmailChip"), nullptr);
    EXPECT_FALSE(screen->findChild<QWidget *>("profileSchoolRow")->isVisibleTo(screen));
}

TEST(ProfileScreen, NameIsSavedTrimmedAndRefusedWhenNoRowIsWritten)
{
    ProfileFixture f(QStringLiteral("Anna"));
    f.click("profileNameButton");
    // The same field is used through all the edits below, so it has to outlive the end of each
    // edit.
    auto *field = f.get<QLineEdit>("profileNameField");
    ASSERT_TRUE(f.screen()->isEditingName());
    EXPECT_EQ(field->text(), "Anna");

    // Only spaces: nothing is sent and editing stays on; Enter does not save.
    field->setText("   ");
    // A blank name is refused before any saving starts. The saving flag would already be up after
    // the click otherwise, as the accepted save further down shows.
    f.click("profileNameSave");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(f.screen()->isEditingName());
    EXPECT_FALSE(f.screen()->isSavingName());

    // Only the ends are trimmed: the two blanks between "Anna" and "van" are kept in the row, on
    // the page and in the held user.
    field->setText("  Anna  van Wyk ");
    f.click("profileNameSave");
    // Read straight after the click: the flag goes up at once, and only then does the test wait
    // for it to drop.
    EXPECT_TRUE(f.screen()->isSavingName());
    ASSERT_TRUE(waitUntil([&] { return !f.screen()->isSavingName(); }));
    EXPECT_FALSE(f.screen()->isEditingName());
    EXPECT_EQ(profileRow(f.user.id).value("full_name").toString(), "Anna  van Wyk");
    EXPECT_EQ(f.shown("profileName"), "Anna  van Wyk");
    // The signed-in user is updated as well, so other readers of the auth state get the new name.
    EXPECT_EQ(heldUser(f.state())->fullName(), "Anna  van Wyk");

    // Cancel writes nothing.
    f.click("profileNameButton");
    field->setText("Someone Else");
    // Cancel drops the typed text; the row is read again to show that the earlier name is still
    // stored.
    f.click("profileNameCancel");
    EXPECT_FALSE(f.screen()->isEditingName());
    EXPECT_EQ(profileRow(f.user.id).value("full_name").toString(), "Anna  van Wyk");

    // The row is gone: the update writes nothing, which is a failure, not "saved".
    serviceRequest("DELETE", "/rest/v1/user_profiles?id=eq." + f.user.id);
    f.click("profileNameButton");
    field->setText("Anna Smit");
    f.click("profileNameSave");
    EXPECT_TRUE(f.waitForMessage("Failed to update name: "));
    ASSERT_TRUE(waitUntil([&] { return !f.screen()->isSavingName(); }));
    // After a failure the field stays open with the typed name, so the user can try again without
    // typing it anew.
    EXPECT_TRUE(f.screen()->isEditingName());
    EXPECT_EQ(field->text(), "Anna Smit");
}

TEST(ProfileScreen, BirthdayIsPickedSavedAndRefused)
{
    ProfileFixture f;
    auto *button = f.get<QToolButton>("profileBirthdayRowButton");
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The cast gives null when the top modal is missing or of another kind, and the ASSERT below
    // stops the test before the pointer is used.
    auto *picker = qobject_cast<platform::ui::DatePicker *>(f.top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->titleLabel()->text(), "Select your birthday");
    // With no stored birthday the calendar starts on 1 January 1990. It allows dates from 1940 up
    // to today, so a birthday in the future cannot be picked.
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(1990, 1, 1));
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(1940, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate::currentDate());

    // Dismissed: nothing happens.
    picker->dismiss();
    // The picker has to be gone before the button is pressed again; otherwise top() could still
    // return the old one.
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_EQ(f.shown("profileBirthdayRowValue"), "Not set");

    QTest::mouseClick(button, Qt::LeftButton);
    // Fetched anew, as each press opens a picker of its own and the dismissed one must not be used
    // again.
    picker = qobject_cast<platform::ui::DatePicker *>(f.top());
    ASSERT_NE(picker, nullptr);
    // The calendar's staff birthdays, read before the change, are read again.
    const auto &staffBirthdays = staffBirthdaysProvider(f.schoolId);
    // Nobody at the school has a birthday yet. This read leaves an empty list in the container, so
    // the read after the save finds one entry only if the save made the provider read again.
    EXPECT_TRUE(runTask(f.scope.container().future(staffBirthdays)).isEmpty());
    picker->calendar()->setSelectedDate(QDate(1990, 3, 5));
    f.clickInModal("pickerOk");
    EXPECT_TRUE(f.waitForMessage("Birthday saved"));
    const QList<StaffBirthday> reread = runTask(f.scope.container().future(staffBirthdays));
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread.first().dateOfBirth(), QDate(1990, 3, 5));
    // Stored as an ISO date, while the page writes the same day out as "5 March 1990".
    EXPECT_EQ(profileRow(f.user.id).value("date_of_birth").toString(), "1990-03-05");
    EXPECT_EQ(f.shown("profileBirthdayRowValue"), "5 March 1990");
    EXPECT_EQ(f.screen()->dateOfBirth(), QDate(1990, 3, 5));

    // The stored date opens the picker; a refused write keeps the shown date.
    serviceRequest("DELETE", "/rest/v1/user_profiles?id=eq." + f.user.id);
    // Clears "Birthday saved", so that the next message seen belongs to the refused write.
    f.app->host()->hideMessage();
    QTest::mouseClick(button, Qt::LeftButton);
    picker = qobject_cast<platform::ui::DatePicker *>(f.top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(1990, 3, 5));
    picker->calendar()->setSelectedDate(QDate(1985, 7, 9));
    f.clickInModal("pickerOk");
    EXPECT_TRUE(f.waitForMessage("Failed to save birthday: "));
    // The refused 9 July 1985 is not shown: the row changes only for a date that was written.
    EXPECT_EQ(f.shown("profileBirthdayRowValue"), "5 March 1990");
}

// Starts from the plain screen fixture, because the date has to be in the row before the page is
// opened for the first time.
TEST(ProfileScreen, StoredBirthdayIsShownOnOpening)
{
    const TestUser user = signUpUser(QStringLiteral("born"));
    grantRole(user, createSchool(), QStringLiteral("teacher"));
    patchProfile(user.id, {{"date_of_birth", "1988-11-23"}});
    AppScreenFixture f;
    runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(user.email, user.password));
    ASSERT_TRUE(f.waitFor("/home"));
    f.router->go("/profile");
    // Waits for the text itself, since the date is read after the page appears; on failure the
    // last text shown is printed.
    ASSERT_TRUE(waitUntil([&] { return f.shown("profileBirthdayRowValue") == "23 November 1988"; }))
        << f.shown("profileBirthdayRowValue").toStdString();
}

TEST(ProfileScreen, PasswordChange)
{
    ProfileFixture f;
    f.click("changePasswordTile");
    ASSERT_NE(f.inModal<ChangePasswordSheet>("changePasswordSheet"), nullptr);

    // Pressed with both fields empty: each field gets its own error and the sheet stays open.
    f.clickInModal("updatePasswordButton");
    EXPECT_EQ(f.modalText("newPasswordError"), "Required");
    EXPECT_EQ(f.modalText("confirmNewPasswordError"), "Required");
    // Seven characters, one short of the minimum, and a confirmation that differs only in the case
    // of its first letter: both errors have to show at the same time.
    f.typeInModal("newPassword", "Short-1");
    f.typeInModal("confirmNewPassword", "short-1");
    f.clickInModal("updatePasswordButton");
    EXPECT_EQ(f.modalText("newPasswordError"), "Minimum 8 characters");
    EXPECT_EQ(f.modalText("confirmNewPasswordError"), "Passwords do not match");

    // A trailing blank belongs to the new password.
    const QString fresh = QStringLiteral("New-pass-word ");
    f.typeInModal("newPassword", fresh);
    f.typeInModal("confirmNewPassword", fresh);
    f.clickInModal("updatePasswordButton");
    auto *button = f.inModal<QPushButton>("updatePasswordButton");
    ASSERT_NE(button, nullptr);
    // Checked right after the press, while the request is under way: a disabled button keeps it
    // from being sent twice.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(f.waitForMessage("Password updated successfully."));
    EXPECT_TRUE(waitUntil([&] { return f.top() == nullptr; }));

    // A second scope with a container of its own, so these sign-ins leave the session of the open
    // page alone.
    AppTestScope again;
    auto notifier = authNotifierProvider.notifier(again.container());
    // First without the trailing blank, which must be refused, then with it. Had the sheet trimmed
    // the password, the outcomes would be the other way round.
    runTask(notifier->signInWithEmail(f.user.email, fresh.trimmed()));
    EXPECT_FALSE(heldUser(again.container().read(authNotifierProvider)).has_value());
    runTask(notifier->signInWithEmail(f.user.email, fresh));
    EXPECT_TRUE(heldUser(again.container().read(authNotifierProvider)).has_value());

    // Refused by the service (the account is gone): the fixed text, the sheet stays with what was typed.
    f.app->host()->hideMessage();
    f.click("changePasswordTile");
    // Deleted while the sheet is open, so the page still holds its session and only the service
    // can refuse.
    adminSql(QStringLiteral("delete from auth.users where id = '%1'").arg(f.user.id));
    f.typeInModal("newPassword", "Another-pass-1");
    f.typeInModal("confirmNewPassword", "Another-pass-1");
    f.clickInModal("updatePasswordButton");
    EXPECT_TRUE(waitUntil([&] {
        return f.modalText("changePasswordError") == "Failed to update password. Please try again.";
    })) << f.modalText("changePasswordError").toStdString();
    EXPECT_EQ(f.inModal<QLineEdit>("newPassword")->text(), "Another-pass-1");
    EXPECT_TRUE(f.inModal<QPushButton>("updatePasswordButton")->isEnabled());
    // The failure is told inside the sheet, not also as a message on the page.
    EXPECT_EQ(f.message(), "");
    // The window host cannot yet be destroyed under an open sheet.
    f.top()->dismiss();
    EXPECT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
}

TEST(ProfileScreen, SignOutAsksFirst)
{
    ProfileFixture f;
    f.click("profileSignOutButton");
    // Waited for and not read at once: the question counts the unsent changes before it opens.
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmCancel")) != nullptr; }));
    f.clickInModal("confirmCancel");
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_EQ(f.router->location(), "/profile");

    f.click("profileSignOutButton");
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
    f.clickInModal("confirmAccept");
    EXPECT_TRUE(f.waitFor("/login"));
    // Besides the move to the login page, the auth state must no longer hold a user.
    EXPECT_FALSE(heldUser(f.state()).has_value());
}

// Changes this account queued and not yet sent: the question says how many
// and that they stay for this account; another account's are not counted,
// nor those from before the update (any account that may write them sends
// them). Queued a moment before the press, still being written, they count too.
TEST(ProfileScreen, SignOutSaysHowManyOfTheAccountsChangesWait)
{
    ProfileFixture f;
    // The count the window shows elsewhere is known before the changes come.
    auto shown = f.scope.container().listen(outboxPendingCountProvider, [](auto *, const auto &) {});
    // Once the count has a value, the changes queued below arrive after it; a dialog that trusted
    // the known count alone could miss them.
    ASSERT_TRUE(waitUntil([&] { return f.scope.container().read(outboxPendingCountProvider).hasValue(); }));
    // Stays queued, whatever a drain meanwhile makes of it: refused, it keeps waiting.
    std::vector<QCoro::Task<qint64>> writes;
    // Starts an insert and keeps its task without waiting for it, so that the sign-out button can
    // be pressed while the writes are under way.
    const auto queue = [&](std::optional<QString> account) {
        PendingOperationsCompanion op = PendingOperationsCompanion::insert(
            QStringLiteral("incident"), QStringLiteral("insert"), platform::core::newUuidV4());
        op.payloadJson = std::optional<QString>(QStringLiteral("{\"description\":\"Queued\"}"));
        op.accountId = std::move(account);
        writes.push_back(f.scope.container().read(appDatabaseProvider)->pendingOperations().insert(op));
    };
    // Four entries: two for this account, one for another and one without an account. Only the
    // first two may be counted.
    queue(f.user.id);
    queue(f.user.id);
    queue(QStringLiteral("another-account"));
    queue(std::nullopt);

    f.click("profileSignOutButton");
    // The tasks are finished only after the press; this order is what tests that writes still
    // under way are counted.
    for (QCoro::Task<qint64> &write : writes)
        runTask(std::move(write));
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmCancel")) != nullptr; }));
    EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("dialogMessage"))->text(),
              "2 changes made on this device have not been sent yet. They stay on this device and are sent when you "
              "sign in here again; nobody else who signs in here sends them. Sign out?");
    f.clickInModal("confirmCancel");
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_EQ(f.router->location(), "/profile");
    // All four entries are still stored: neither asking nor cancelling removes any, whoever they
    // belong to.
    EXPECT_EQ(runTask(f.scope.container().read(appDatabaseProvider)->pendingOperations().select()).size(), 4u);
}

TEST(ProfileScreen, DeletedAccountCannotSignInAgain)
{
    ProfileFixture f;
    f.click("deleteAccountButton");
    // Cancelling closes the question and the account stays, as the second press on the same button
    // relies on.
    f.clickInModal("confirmCancel");
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));

    f.click("deleteAccountButton");
    f.clickInModal("confirmAccept");
    ASSERT_TRUE(f.waitFor("/login"));
    EXPECT_EQ(f.message(), "");
    // The client's session is gone as well, so no later request goes out under the deleted
    // account.
    EXPECT_FALSE(f.scope.client().auth().session().has_value());

    auto notifier = authNotifierProvider.notifier(f.scope.container());
    runTask(notifier->signInWithEmail(f.user.email, f.user.password));
    // The old credentials now end in an error state, and no user is held beside it.
    EXPECT_TRUE(f.state().hasError());
    EXPECT_FALSE(heldUser(f.state()).has_value());
}

TEST(ProfileScreen, RefusedDeletionKeepsTheUserSignedIn)
{
    ProfileFixture f;
    // Gone already: the function answers an error status.
    adminSql(QStringLiteral("delete from auth.users where id = '%1'").arg(f.user.id));
    f.click("deleteAccountButton");
    f.clickInModal("confirmAccept");
    // The service's own reason follows the fixed text, and the page, the session and the user all
    // stay as they were.
    EXPECT_TRUE(f.waitForMessage("Failed to delete account: Account not found"));
    EXPECT_EQ(f.router->location(), "/profile");
    EXPECT_TRUE(f.scope.client().auth().session().has_value());
    EXPECT_TRUE(heldUser(f.state()).has_value());
}

// Something on the way (a portal's sign-in page) answers the deletion in
// the backend's place: nothing says the account is gone, so it stays signed in.
TEST(ProfileScreen, ADeletionAnsweredByAPageKeepsTheUserSignedIn)
{
    // Shared between the test and the app's scope. It must be set up before the fixture, whose
    // sign-in already goes through it.
    auto transport = std::make_shared<RewritingTransport>();
    transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // No answer here lets the request go on to the backend, so only the deletion is replaced
        // and the sign-in works as usual.
        if (!request.url.path().endsWith(QStringLiteral("/functions/v1/delete-account")))
            return std::nullopt;
        // The status is 200 on purpose: success must be judged by more than the status, or this
        // page would sign the user out.
        auto page = RewritingTransport::jsonResponse(200,
                                                     "<html><body><form>Sign in to the Wi-Fi</form></body></html>");
        page.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8"))};
        return page;
    };
    AppTestScope::Options options;
    options.transport = transport;
    ProfileFixture f(QStringLiteral("Anna van Wyk"), QStringLiteral("teacher"), std::move(options));
    f.click("deleteAccountButton");
    f.clickInModal("confirmAccept");
    EXPECT_TRUE(f.waitForMessage(
        "Failed to delete account: The server could not be reached. Check the connection and try again."));
    EXPECT_EQ(f.router->location(), "/profile");
    EXPECT_TRUE(f.scope.client().auth().session().has_value());
    EXPECT_TRUE(heldUser(f.state()).has_value());
}

// The fixture's school is new and has this user as its only administrator, so the deletion is
// refused.
TEST(ProfileScreen, TheLastAdministratorIsToldWhyTheAccountStays)
{
    ProfileFixture f(QStringLiteral("Anna van Wyk"), QStringLiteral("admin"));
    f.click("deleteAccountButton");
    f.clickInModal("confirmAccept");
    EXPECT_TRUE(f.waitForMessage("Your account was not deleted: you are your school's last administrator. Name another "
                                 "administrator in Staff Management first, then delete your account."));
    EXPECT_EQ(f.router->location(), "/profile");
    EXPECT_TRUE(f.scope.client().auth().session().has_value());
    EXPECT_TRUE(heldUser(f.state()).has_value());
    // Read from the backend, because a refusal that had already switched the role off would not
    // show on the page.
    const HttpReply roles = serviceRequest(
        "GET", "/rest/v1/user_roles?select=id&role=eq.admin&is_active=eq.true&user_id=eq." + f.user.id);
    EXPECT_EQ(roles.json().toArray().size(), 1);
}
