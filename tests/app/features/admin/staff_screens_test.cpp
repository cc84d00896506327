// The staff management screen against the stand-in: generating codes (what
// the procedure stores, the mail that goes out, the dialog's lines), refusals,
// revoking, and the current staff's tiles and edit sheet.
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/current_staff_tab.h"
#include "app/features/admin/generate_form.h"
#include "app/features/admin/invite_code_card.h"
#include "app/features/admin/staff_edit_sheet.h"
#include "app/features/admin/staff_tile.h"
#include "app/features/classes/classes_providers.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/confirm_dialog.h"
#include "tests/app/features/admin/admin_fixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Drives the staff management screen with clicks and typed text, then checks the outcome both in
// the widgets and in the rows the backend stored. The tests that generate codes go through
// StaffScreen, which signs in, opens the screen and turns the form plus its dialog into one
// returned code; storedCode and mailHolds then look that code up in the database. The access tests
// use AdminFixture directly, either opening tiles and their edit sheet on the screen or building a
// StaffEditSheet on a row without the screen. Rows that an app action should not know about are
// written and read through service helpers, past the app's providers.
struct StaffScreen : AdminFixture {
    StaffSchool school;

    // The school is made while the members are set up, so its staff member exists before the
    // sign-in, and the sign-in comes before the route. The wait uses EXPECT because gtest's ASSERT
    // cannot stand in a constructor: a form that does not appear is recorded as a failure, but the
    // test body still runs.
    explicit StaffScreen(const QString &role = QStringLiteral("admin")) : school(freshStaffSchool(role))
    {
        signInAs(school.staff);
        router->push(QStringLiteral("/admin/staff"));
        EXPECT_TRUE(waitUntil([&] { return find<GenerateForm>(QStringLiteral("staffGenerateForm")) != nullptr; }));
    }

    // Looked up by name on each call, so no test step holds on to an old pointer.
    GenerateForm *form() const { return get<GenerateForm>(QStringLiteral("staffGenerateForm")); }

    // A real click on the chip, so the form reacts through its own handler as it would for a user.
    void chooseRole(const QString &role)
    {
        auto *chips = get<platform::ui::ChoiceChips>(QStringLiteral("staffGenerateRoles"));
        QTest::mouseClick(chips->chip(role), Qt::LeftButton);
    }
    // Call this while the chosen role shows the class box: with headmaster chosen the box is
    // hidden, and the wait below would run out.
    void chooseClass(const QString &classId)
    {
        auto *combo = get<QComboBox>(QStringLiteral("staffGenerateClass"));
        // The classes arrive later than the form. A box with a single entry does not count as
        // filled yet, so the wait asks for more than one.
        EXPECT_TRUE(waitUntil([&] { return combo->isVisibleTo(&window) && combo->count() > 1; }));
        const int index = combo->findData(classId);
        // findData gives -1 for an id that is not listed. ASSERT leaves this helper but not the
        // calling test, which goes on without a class.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's pick, not for setCurrentIndex, so the signal is
        // sent by hand to complete the choice.
        emit combo->activated(index);
    }
    // Generates and answers the dialog's code ("" when none showed).
    QString generate(bool *emailLine = nullptr)
    {
        click(QStringLiteral("staffGenerateButton"));
        // Ends on either outcome, the code dialog or a message. Without the second condition a
        // refusal would wait out the whole timeout.
        const bool shown = waitUntil(
            [&] { return inModal(QStringLiteral("staffCodeDialogCode")) != nullptr || !message().isEmpty(); });
        EXPECT_TRUE(shown);
        auto *code = inModal<QLabel>(QStringLiteral("staffCodeDialogCode"));
        // No dialog means a refusal: the empty text is returned, emailLine keeps the caller's
        // value and there is nothing to dismiss.
        if (!code)
            return QString();
        // Asked while the dialog is still up, because the line is searched for in the modal.
        if (emailLine)
            *emailLine = inModal(QStringLiteral("staffCodeDialogEmailSent")) != nullptr;
        // Copied before the dismissal, since the label goes with the dialog.
        const QString text = code->text();
        top()->dismiss();
        // Dismissing the dialog does not prove that the form has finished, so this waits until it
        // stops generating. The caller's checks and the next generate() then start from a settled
        // form.
        EXPECT_TRUE(waitUntil([&] { return !form()->isGenerating(); }));
        return text;
    }
};

// Looks the code up in the table instead of asking the app, so a list cached by the app cannot
// answer. The filter names no school, so the code must be unique across all of them. With no row
// it records a failure and returns an empty object, and the caller's checks then fail without a
// crash.
QJsonObject storedCode(const QString &code)
{
    const QJsonArray rows = serviceSelect(QStringLiteral("staff_invite_codes?code=eq.") + code);
    EXPECT_EQ(rows.size(), 1);
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

// Turns a SQL check into a bool. A do block returns no rows, so it raises an exception unless
// exactly one staff_invite mail to the recipient contains the code, and the exception that reaches
// this function becomes false. No mail and two mails both give false.
bool mailHolds(const QString &recipient, const QString &code)
{
    try {
        // QString::arg replaces only %1 and %2 and leaves the other percent signs alone. A code AB
        // therefore gives like '%%AB%%', which matches the same texts as '%AB%'.
        adminSql(QStringLiteral("do $$ begin if (select count(*) from private.mail_outbox where kind = 'staff_invite'"
                                " and recipient = '%1' and body like '%%%2%%') <> 1 then raise exception 'no mail';"
                                " end if; end $$")
                     .arg(recipient, code));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// A headmaster grants no administrator rank by a code either: the form offers
// her no Administrator code (the backend refuses one too); an administrator
// is offered one.
TEST(StaffInvites, OnlyAnAdministratorIsOfferedAnAdministratorCode)
{
    // std::pair deduces const char * for both literals, so role names of different lengths still
    // fit in one list. A new screen with its own school is made per role.
    for (const auto &[role, offered] : {std::pair{"headmaster", false}, std::pair{"admin", true}}) {
        SCOPED_TRACE(role);
        StaffScreen screen(QString::fromLatin1(role));
        auto *chips = screen.get<platform::ui::ChoiceChips>(QStringLiteral("staffGenerateRoles"));
        // Seeing the headmaster chip shows that the roles are drawn. Before that, a hidden
        // administrator chip would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return chips->chip(QStringLiteral("headmaster"))->isVisibleTo(&screen.window); }));
        // The administrator chip is looked up for both roles; what differs between them is whether
        // it is visible.
        EXPECT_TRUE(
            waitUntil([&] { return chips->chip(QStringLiteral("admin"))->isVisibleTo(&screen.window) == offered; }));
    }
}

// One screen and one school serve the four cases in turn, so a round also starts from whatever the
// previous one left in the form. A case is followed from the input to the stored row, the dialog's
// line, the mail, the cleared form and the reloaded list.
TEST(StaffInvites, GenerateStoresTheChoicesAndMailsOnlyWhenAsked)
{
    StaffScreen screen;
    struct Case {
        QString role;
        bool withClass;
        QString email;
        QJsonValue storedEmail; // what the procedure stored
        bool mailed;
    };
    // Unique, so that mails from other runs cannot be counted, and in lower case, so that the
    // comparison holds even if the address is lower-cased on its way to the table.
    const QString address = uniqueName(QStringLiteral("invitee")).toLower() + QStringLiteral("@example.com");
    // The stored address and the sent mail are separate columns because they can differ: "a@b" is
    // stored as typed and still gives no mail, while blanks and the empty text both become null.
    const QList<Case> cases{
        {"teacher", true, address, address, true},
        {"headmaster", false, "   ", QJsonValue::Null, false}, // blanks count as no address
        {"temp_teacher", false, "", QJsonValue::Null, false},
        {"admin", false, "a@b", "a@b", false}, // stored, but the mail function refuses it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        // The role comes before the class, because the role decides whether the class box is shown
        // at all.
        screen.chooseRole(c.role);
        if (c.withClass)
            screen.chooseClass(screen.school.classId);
        screen.type(QStringLiteral("staffGenerateEmail"), c.email);
        // Starts as true, the wrong answer for three of the four cases, so those pass only if
        // generate() really wrote the value.
        bool emailLine = true;
        const QString code = screen.generate(&emailLine);
        // Nothing below makes sense without a code, so the round stops here and the refusal's
        // message goes into the failure text.
        ASSERT_FALSE(code.isEmpty()) << screen.message().toStdString();
        const QJsonObject row = storedCode(code);
        EXPECT_EQ(row.value("role").toString(), c.role);
        EXPECT_EQ(row.value("school_id").toString(), screen.school.schoolId);
        // Compared as a QJsonValue, which tells a stored null from an empty string and from a
        // missing column, since a missing one reads as Undefined.
        EXPECT_EQ(row.value("class_id"),
                  c.withClass ? QJsonValue(screen.school.classId) : QJsonValue(QJsonValue::Null));
        EXPECT_EQ(row.value("invited_email"), c.storedEmail);
        EXPECT_EQ(emailLine, c.mailed) << "the line only for a mail that went out";
        // The outbox is searched just for the case that expects a mail; for the others the missing
        // dialog line is the check.
        if (c.mailed) {
            EXPECT_TRUE(mailHolds(address, code));
        }
        // After the dialog: address and class cleared, role kept.
        EXPECT_EQ(screen.get<QLineEdit>(QStringLiteral("staffGenerateEmail"))->text(), "");
        // This check counts most after the teacher case, the one round in which a class was
        // chosen.
        EXPECT_FALSE(screen.form()->classId().has_value());
        EXPECT_EQ(screen.form()->role(), c.role);
        // The list reloaded with the new code.
        EXPECT_TRUE(waitUntil([&] {
            // During a reload the provider can hold the old list and be loading at once, so both
            // are asked before the code is searched for.
            const auto rows = screen.scope.container().read(staffInvitesProvider(screen.school.schoolId));
            return rows.hasValue() && !rows.isLoading() &&
                std::any_of(rows.value().begin(), rows.value().end(),
                            [&](const QJsonObject &r) { return r.value("code").toString() == code; });
        }));
    }
}

// No role is chosen at first: the form opens with one that shows the class box, which chooseClass
// needs.
TEST(StaffInvites, ChoosingANonTeacherRoleDropsTheClass)
{
    StaffScreen screen;
    screen.chooseClass(screen.school.classId);
    EXPECT_EQ(screen.form()->classId(), screen.school.classId);
    screen.chooseRole(QStringLiteral("headmaster"));
    // The value itself has to go, not just the box: a class kept behind a hidden box could still
    // be sent.
    EXPECT_FALSE(screen.form()->classId().has_value());
    EXPECT_FALSE(screen.get<QComboBox>(QStringLiteral("staffGenerateClass"))->isVisibleTo(&screen.window));
    // Generating shows that the request agrees with the form, as the stored row must have no class
    // either.
    const QString code = screen.generate();
    ASSERT_FALSE(code.isEmpty());
    // isNull holds for a stored null but not for a missing column, so this also shows that the
    // column was read.
    EXPECT_TRUE(storedCode(code).value("class_id").isNull());
}

// The form opens for a teacher as well, so the refusal comes from generating and not from a screen
// that is closed to the role.
TEST(StaffInvites, ATeacherIsRefusedAndTheFormKeepsItsChoices)
{
    StaffScreen screen(QStringLiteral("teacher"));
    screen.chooseRole(QStringLiteral("temp_teacher"));
    screen.type(QStringLiteral("staffGenerateEmail"), QStringLiteral("kept@example.com"));
    EXPECT_EQ(screen.generate(), "") << "no code dialog";
    EXPECT_TRUE(screen.message().startsWith("Error: ")) << screen.message().toStdString();
    // A success clears the address and the class. After a refusal the input has to stay, so that
    // the user can try again without typing it anew.
    EXPECT_EQ(screen.form()->role(), "temp_teacher");
    EXPECT_EQ(screen.get<QLineEdit>(QStringLiteral("staffGenerateEmail"))->text(), "kept@example.com");
    // generate() returns early when no dialog shows and skips its own wait, so the test waits here
    // for the form to be usable again.
    EXPECT_TRUE(waitUntil([&] { return !screen.form()->isGenerating(); }));
}

// The row is inserted before the sign-in, so the first load of the list already has it. Its id is
// part of the card's object name, which is how the card is found.
TEST(StaffInvites, RevokedCodeIsGoneAfterTheReload)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QJsonObject row = insertStaffCode(school.schoolId, QStringLiteral("RVKE-0001"));
    AdminFixture f;
    f.signInAs(school.staff);
    f.router->push(QStringLiteral("/admin/staff"));
    const QString name = QStringLiteral("inviteCodeCard_") + row.value("id").toString();
    ASSERT_TRUE(waitUntil([&] { return f.find<InviteCodeCard>(name) != nullptr; }));
    auto *card = f.get<InviteCodeCard>(name);
    // The text follows from the expiry date the inserted row gets, so a change to that date
    // changes the number here.
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("inviteCodeExpiry"))->text(), "Expires in 6 days");
    auto *revoke = card->findChild<QWidget *>(QStringLiteral("inviteCodeRevoke"));
    // Visible is not enough for a click: before the layout has run the widget can have no height,
    // and mouseClick aims at its centre.
    ASSERT_TRUE(waitUntil([&] { return revoke->isVisibleTo(&f.window) && revoke->height() > 0; }));
    QTest::mouseClick(revoke, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.top() != nullptr; }));
    // Gives the dialog its confirming result directly, without looking for a button.
    f.top()->closeWith(true);
    // A card counts as gone when it no longer exists or when it exists but is hidden. The order of
    // the two conditions matters, because get() is then asked only for a card that was found.
    EXPECT_TRUE(waitUntil(
        [&] { return !f.find<InviteCodeCard>(name) || !f.get<InviteCodeCard>(name)->isVisibleTo(&f.window); }));
    // Revoking marks the row as used and does not delete it, so storedCode still finds exactly
    // one.
    EXPECT_TRUE(storedCode(QStringLiteral("RVKE-0001")).value("is_used").toBool());
}

// Nobody signs in here: the sheets are built on made-up rows and asked what they would send, and
// nothing is saved.
TEST(StaffAccess, SheetChangesOnlyRoleAndClass)
{
    // (row, choice) → the map "Save Changes" sends.
    AdminFixture f;
    auto &c = f.scope.container();
    struct Case {
        const char *label;
        QJsonObject row;
        // Empty means that the sheet is left as it opened, so the case shows what saving without a
        // choice would send.
        std::optional<QString> chooseRole;
        QJsonObject sent;
    };
    // The class follows the final role, chosen or not. Row r3 goes from teacher to headmaster and
    // its c1 becomes null, r4 goes to temp_teacher and keeps c1, and r2 loses c9 although nobody
    // touched its role. The id "gone" goes back unchanged, so saving does not erase a class the
    // sheet cannot offer.
    const QList<Case> cases{
        {"no role: teacher", {{"id", "r1"}}, std::nullopt, {{"role", "teacher"}, {"class_id", QJsonValue::Null}}},
        {"unknown role kept, class null",
         {{"id", "r2"}, {"role", "janitor"}, {"class_id", "c9"}},
         std::nullopt,
         {{"role", "janitor"}, {"class_id", QJsonValue::Null}}},
        {"headmaster clears the class",
         {{"id", "r3"}, {"role", "teacher"}, {"class_id", "c1"}},
         QStringLiteral("headmaster"),
         {{"role", "headmaster"}, {"class_id", QJsonValue::Null}}},
        {"temp_teacher keeps it",
         {{"id", "r4"}, {"role", "teacher"}, {"class_id", "c1"}},
         QStringLiteral("temp_teacher"),
         {{"role", "temp_teacher"}, {"class_id", "c1"}}},
        {"an inactive class written back",
         {{"id", "r5"}, {"role", "teacher"}, {"class_id", "gone"}},
         std::nullopt,
         {{"role", "teacher"}, {"class_id", "gone"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        StaffEditSheet sheet(c, k.row);
        if (k.chooseRole)
            sheet.chooseRole(*k.chooseRole);
        // The whole maps are compared, so one key too many, such as is_active, would fail as well.
        EXPECT_EQ(sheet.changes(), k.sent);
        // None of these rows has an is_active value, which shows that a missing one is read as
        // active.
        EXPECT_TRUE(sheet.isActive());
    }
}

// One teacher row is led through removal, restoring and a change of role, and a step starts from
// the state the one before it left. The steps cannot be reordered on their own.
TEST(StaffAccess, TilesSaveRemoveAndRestoreAgainstTheStandIn)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const TestUser teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(teacher, school.schoolId, QStringLiteral("teacher"), school.classId);
    const TestUser owner = signUpUser(QStringLiteral("owner"));
    grantRole(owner, school.schoolId, QStringLiteral("super_admin"));
    // Queries the table on each call, so the result is the state at that moment. first() needs a
    // row, which the users asked for here have through grantRole.
    const auto roleRow = [&](const QString &user) {
        return serviceSelect(QStringLiteral("user_roles?school_id=eq.%1&user_id=eq.%2").arg(school.schoolId, user))
            .first()
            .toObject();
    };
    // The row ids name the tiles. Removing, restoring and saving change the row in place, so the
    // names stay good to the end of the test.
    const QString teacherRow = roleRow(teacher.id).value("id").toString();
    const QString ownerRow = roleRow(owner.id).value("id").toString();

    AdminFixture f;
    f.signInAs(school.staff);
    f.router->push(QStringLiteral("/admin/staff"));
    ASSERT_TRUE(waitUntil([&] { return f.find<QTabBar>(QStringLiteral("staffTabs")) != nullptr; }));
    // The tiles are on the tab with index 1.
    f.get<QTabBar>(QStringLiteral("staffTabs"))->setCurrentIndex(1);
    const QString teacherTile = QStringLiteral("staffTile_") + teacherRow;
    const QString ownerTile = QStringLiteral("staffTile_") + ownerRow;
    ASSERT_TRUE(waitUntil([&] { return f.find<StaffTile>(teacherTile) && f.find<StaffTile>(ownerTile); }));

    // The super admin's row has no chevron and opens nothing.
    auto *top = f.get<StaffTile>(ownerTile);
    EXPECT_FALSE(top->findChild<QLabel *>(QStringLiteral("staffTileChevron"))->isVisibleTo(&f.window));
    QTest::mouseClick(top, Qt::LeftButton);
    // Something that must not happen cannot be waited for, so the event loop gets 50 ms in which a
    // sheet could open, and then none may be there.
    QTest::qWait(50);
    EXPECT_EQ(f.top(), nullptr);

    // Remove access asks first: cancelled, nothing changes; confirmed, the
    // row turns inactive and the tile says so.
    QTest::mouseClick(f.get<StaffTile>(teacherTile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("staffEditAccess")) != nullptr; }));
    EXPECT_EQ(f.inModal<QPushButton>(QStringLiteral("staffEditAccess"))->text(), "Remove Access");
    // Cancel has to come first: it leaves the sheet open and the teacher active for the second
    // round, while accepting closes the sheet.
    for (const char *answer : {"confirmCancel", "confirmAccept"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("staffEditAccess")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.inModal(QLatin1String(answer)) != nullptr; }));
        EXPECT_TRUE(f.inModal<QLabel>(QStringLiteral("dialogMessage"))
                        ->text()
                        .endsWith(QStringLiteral(
                            "'s access to the school? They can no longer sign in to it until an administrator "
                            "restores it.")));
        // Read while the question is still open, so a write made too early would show here.
        EXPECT_TRUE(roleRow(teacher.id).value("is_active").toBool()) << "removed before the answer";
        QTest::mouseClick(f.inModal<QPushButton>(QLatin1String(answer)), Qt::LeftButton);
        if (QLatin1String(answer) == QLatin1String("confirmCancel")) {
            // Cancelling closes just the question. The sheet must be there again, as the next
            // round clicks its button.
            ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("staffEditAccess")) != nullptr; }));
            EXPECT_TRUE(roleRow(teacher.id).value("is_active").toBool());
        }
    }
    // Accepting closes the question and the sheet. The row is read right after that without a
    // wait, so the sheet may close only when the write is stored.
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_FALSE(roleRow(teacher.id).value("is_active").toBool());
    // The tile follows from a reload of the list, which can end after the sheet has closed. It is
    // looked up anew in each poll, in case the reload replaces it.
    ASSERT_TRUE(waitUntil([&] {
        auto *inactive = f.get<StaffTile>(teacherTile)->findChild<QLabel *>(QStringLiteral("staffTileInactive"));
        return inactive->isVisibleTo(&f.window);
    }));

    // Restore, then save a headmaster without a class.
    QTest::mouseClick(f.get<StaffTile>(teacherTile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("staffEditAccess")) != nullptr; }));
    EXPECT_EQ(f.inModal<QPushButton>(QStringLiteral("staffEditAccess"))->text(), "Restore Access");
    // Restoring asks no question: this one click saves and closes the sheet.
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("staffEditAccess")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_TRUE(roleRow(teacher.id).value("is_active").toBool());
    // Waiting for the tile before the next click makes the next sheet open on the reloaded row and
    // not on the inactive one.
    ASSERT_TRUE(waitUntil([&] {
        auto *inactive = f.get<StaffTile>(teacherTile)->findChild<QLabel *>(QStringLiteral("staffTileInactive"));
        return !inactive->isVisibleTo(&f.window);
    }));
    QTest::mouseClick(f.get<StaffTile>(teacherTile), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal<StaffEditSheet>(QStringLiteral("staffEditSheet")) != nullptr; }));
    auto *sheet = f.inModal<StaffEditSheet>(QStringLiteral("staffEditSheet"));
    // The chips are found by type alone, which works as long as the roles are the first
    // ChoiceChips in the sheet.
    QTest::mouseClick(sheet->findChild<platform::ui::ChoiceChips *>()->chip(QStringLiteral("headmaster")),
                      Qt::LeftButton);
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("staffEditSave")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    const QJsonObject saved = roleRow(teacher.id);
    EXPECT_EQ(saved.value("role").toString(), "headmaster");
    // The teacher had a class until now, so the null shows that saving a headmaster cleared it in
    // the table too.
    EXPECT_TRUE(saved.value("class_id").isNull());
}

TEST(StaffAccess, RoleChangesTheSchoolsRulesRefuseAreNotSaved)
{
    // A school with a headmaster (signed in), its one administrator and a teacher.
    const StaffSchool school = freshStaffSchool(QStringLiteral("headmaster"));
    const TestUser admin = signUpUser(QStringLiteral("admin"));
    grantRole(admin, school.schoolId, QStringLiteral("admin"));
    const TestUser teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(teacher, school.schoolId, QStringLiteral("teacher"), school.classId);
    // The row is all the sheet learns about the person it edits, so it has to carry the ids as
    // well as the role, the class and the access.
    const auto roleRow = [&](const QString &user) {
        return serviceSelect(QStringLiteral("user_roles?select=id,role,class_id,is_active,user_id&school_id=eq.%1&"
                                            "user_id=eq.%2")
                                 .arg(school.schoolId, user))
            .first()
            .toObject();
    };
    AdminFixture f;
    f.signInAs(school.staff);
    auto &c = f.scope.container();
    const auto chips = [](StaffEditSheet &sheet) {
        return sheet.findChild<platform::ui::ChoiceChips *>(QStringLiteral("staffEditRoles"));
    };

    // A headmaster is not offered the administrator role ...
    StaffEditSheet teacherSheet(c, roleRow(teacher.id));
    // isVisibleTo answers as if the sheet were on the screen. isVisible would be false for any
    // chip of a sheet that is not shown.
    EXPECT_FALSE(chips(teacherSheet)->chip(QStringLiteral("admin"))->isVisibleTo(&teacherSheet));
    // The counterpart to the next sheet: on someone else's row the chips work, so there they are
    // disabled because the row is the headmaster's own.
    EXPECT_TRUE(chips(teacherSheet)->isEnabled());
    // ... cannot change their own role ...
    StaffEditSheet ownSheet(c, roleRow(school.staff.id));
    EXPECT_FALSE(chips(ownSheet)->isEnabled());
    EXPECT_EQ(ownSheet.findChild<QLabel *>(QStringLiteral("staffEditOwnRole"))->text(),
              "You cannot change your own role or remove your own access.");
    // ... and a change to the administrator's row, which the backend leaves
    // untouched without an error, is not taken for saved.
    StaffEditSheet adminSheet(c, roleRow(admin.id));
    adminSheet.chooseRole(QStringLiteral("teacher"));
    // save() has to deal with the refusal itself, because runTask throws when a task fails and
    // that would end the test here.
    runTask(adminSheet.save());
    // The task stops at its question, so it is started and kept, the dialog is answered, and then
    // the task is run to its end. Running it first would wait for an answer that nobody gives.
    auto toggling = adminSheet.toggleAccess();
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("confirmAccept")), Qt::LeftButton);
    runTask(std::move(toggling));
    // The sheet's writes are refused, not taken for saved.
    const auto staff = c.read(staffRepositoryProvider);
    const QString adminRow = roleRow(admin.id).value("id").toString();
    // The repository is called without the sheet to show that it throws when nothing was changed,
    // which is how a caller learns that the write did not happen.
    EXPECT_ANY_THROW(runTask(staff->updateRole(adminRow, QStringLiteral("teacher"), std::nullopt)));
    EXPECT_ANY_THROW(runTask(staff->setRoleActive(adminRow, false)));
    // Read once after all four attempts, two through the sheet and two through the repository. Any
    // of them that got through would show as another role or as lost access.
    const QJsonObject kept = roleRow(admin.id);
    EXPECT_EQ(kept.value("role").toString(), "admin");
    EXPECT_TRUE(kept.value("is_active").toBool());
}

// Nobody removes their own access, whether or not another administrator
// remains: the sheet says so and offers no removal, and the backend refuses it.
TEST(StaffAccess, NobodyRemovesTheirOwnAccess)
{
    // Both rounds expect the same result, which shows that the rule does not depend on being the
    // last administrator.
    for (const bool anotherAdministrator : {false, true}) {
        SCOPED_TRACE(anotherAdministrator ? "another administrator remains" : "the only administrator");
        const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
        if (anotherAdministrator)
            grantRole(signUpUser(QStringLiteral("admin")), school.schoolId, QStringLiteral("admin"));
        const QString ownRow = serviceSelect(QStringLiteral("user_roles?school_id=eq.%1&user_id=eq.%2")
                                                 .arg(school.schoolId, school.staff.id))
                                   .first()["id"]
                                   .toString();
        AdminFixture f;
        f.signInAs(school.staff);
        f.router->push(QStringLiteral("/admin/staff"));
        ASSERT_TRUE(waitUntil([&] { return f.find<QTabBar>(QStringLiteral("staffTabs")) != nullptr; }));
        f.get<QTabBar>(QStringLiteral("staffTabs"))->setCurrentIndex(1);
        const QString tile = QStringLiteral("staffTile_") + ownRow;
        ASSERT_TRUE(waitUntil([&] { return f.find<StaffTile>(tile) != nullptr; }));
        QTest::mouseClick(f.get<StaffTile>(tile), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("staffEditAccess")) != nullptr; }));
        auto *access = f.inModal<QPushButton>(QStringLiteral("staffEditAccess"));
        EXPECT_FALSE(access->isEnabled());
        EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("staffEditOwnRole"))->text(),
                  "You cannot change your own role or remove your own access.");
        QTest::mouseClick(access, Qt::LeftButton);
        // A disabled button ignores the click above, so the sheet's method is also called
        // directly. It must return without asking: with the question open, nobody would answer it
        // and the task would not end.
        runTask(f.inModal<StaffEditSheet>(QStringLiteral("staffEditSheet"))->toggleAccess());
        EXPECT_EQ(f.inModal(QStringLiteral("confirmAccept")), nullptr);

        // Sent anyway, the backend refuses it.
        EXPECT_ANY_THROW(runTask(f.scope.container().read(staffRepositoryProvider)->setRoleActive(ownRow, false)));
        EXPECT_TRUE(serviceSelect(QStringLiteral("user_roles?id=eq.") + ownRow).first()["is_active"].toBool());
    }
}

// What one account read of the school is not shown to the next: after a
// sign-out and a sign-in as another administrator, the staff list and the
// invite codes are read again, so the rows added meanwhile are there.
TEST(StaffAccess, TheNextAccountReadsItsOwnListsAfterASignOut)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const TestUser next = signUpUser(QStringLiteral("headmaster"));
    grantRole(next, school.schoolId, QStringLiteral("headmaster"));
    AdminFixture f;
    f.signInAs(school.staff);
    auto &c = f.scope.container();
    // All three lists are read for the first account, because only then are there old results that
    // could wrongly be shown to the next one.
    const auto firstStaff = runTask(c.future(staffRolesProvider(school.schoolId)));
    const auto firstCodes = runTask(c.future(inviteCodesProvider(school.schoolId)));
    EXPECT_TRUE(firstCodes.isEmpty());
    EXPECT_TRUE(runTask(c.future(staffInvitesProvider(school.schoolId))).isEmpty());

    // These rows are added by test helpers and not through the app, so no provider is told that
    // its list is out of date.
    const TestUser teacher = signUpUser(QStringLiteral("teacher"));
    grantRole(teacher, school.schoolId, QStringLiteral("teacher"), school.classId);
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Thandi"),
                                   QStringLiteral("2022-01-05"));
    // Codes are unique across schools: each run makes its own.
    const QString childCode = QStringLiteral("NA") + school.schoolId.left(6).toUpper();
    // With a school id that begins 3f2a9b1c, the child's code is NA3F2A9B and the staff code is
    // 3F2A-9B1C.
    const QString staffCode = school.schoolId.left(4).toUpper() + QStringLiteral("-") +
        school.schoolId.mid(4, 4).toUpper();
    serviceInsert(QStringLiteral("child_invite_codes"),
                  {{"school_id", school.schoolId}, {"child_id", child}, {"code", childCode}, {"is_used", false}});
    serviceInsert(QStringLiteral("staff_invite_codes"),
                  {{"school_id", school.schoolId}, {"code", staffCode}, {"role", "teacher"}});

    // Signs out through the app's notifier, with the three lists already read. Reaching the login
    // page shows that the app has followed before the next account signs in.
    runTask(authNotifierProvider.notifier(c)->signOut());
    ASSERT_TRUE(f.waitFor(QStringLiteral("/login")));
    f.signInAs(next);
    // The one extra row is the teacher. The next account's own role was granted before the first
    // read and is already counted there, so a list of two becomes three, while an old one would
    // stay at two.
    EXPECT_EQ(runTask(c.future(staffRolesProvider(school.schoolId))).size(), firstStaff.size() + 1);
    const auto codes = runTask(c.future(inviteCodesProvider(school.schoolId)));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].value("code").toString(), childCode);
    // Codes for children and for staff come from separate providers, and each must hold exactly
    // the one code added for it.
    const auto staffCodes = runTask(c.future(staffInvitesProvider(school.schoolId)));
    ASSERT_EQ(staffCodes.size(), 1);
    EXPECT_EQ(staffCodes[0].value("code").toString(), staffCode);

    // The screen shows the list the new account read.
    const QString teacherRow =
        serviceSelect(QStringLiteral("user_roles?school_id=eq.%1&user_id=eq.%2").arg(school.schoolId, teacher.id))
            .first()["id"]
            .toString();
    f.router->push(QStringLiteral("/admin/staff"));
    ASSERT_TRUE(waitUntil([&] { return f.find<QTabBar>(QStringLiteral("staffTabs")) != nullptr; }));
    f.get<QTabBar>(QStringLiteral("staffTabs"))->setCurrentIndex(1);
    EXPECT_TRUE(waitUntil([&] { return f.find<StaffTile>(QStringLiteral("staffTile_") + teacherRow) != nullptr; }));
}

// The staff list still open when its account signs out is not read again
// without an account: the next one to sign in is shown the school's staff.
TEST(StaffAccess, AStaffListOpenAtSignOutShowsTheNextAccountTheSchoolsStaff)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const TestUser next = signUpUser(QStringLiteral("headmaster"));
    grantRole(next, school.schoolId, QStringLiteral("headmaster"));
    const auto rowOf = [&](const TestUser &user) {
        return serviceSelect(QStringLiteral("user_roles?school_id=eq.%1&user_id=eq.%2").arg(school.schoolId, user.id))
            .first()["id"]
            .toString();
    };
    const QString firstTile = QStringLiteral("staffTile_") + rowOf(school.staff);
    const QString nextTile = QStringLiteral("staffTile_") + rowOf(next);
    AdminFixture f;
    // Run once per account, after its sign-in. It ends with the switch to the staff tab; the
    // caller waits for the tiles.
    const auto openStaff = [&] {
        f.router->push(QStringLiteral("/admin/staff"));
        EXPECT_TRUE(waitUntil([&] { return f.find<QTabBar>(QStringLiteral("staffTabs")) != nullptr; }));
        f.get<QTabBar>(QStringLiteral("staffTabs"))->setCurrentIndex(1);
    };
    f.signInAs(school.staff);
    openStaff();
    // The list must be loaded and on the screen before the sign-out, since an open list is the
    // case under test.
    ASSERT_TRUE(waitUntil([&] { return f.find<StaffTile>(nextTile) != nullptr; }));

    // The test does not leave the staff screen first, so the sign-out happens while the list is
    // still in use.
    runTask(authNotifierProvider.notifier(f.scope.container())->signOut());
    ASSERT_TRUE(f.waitFor(QStringLiteral("/login")));
    f.signInAs(next);
    openStaff();
    EXPECT_TRUE(waitUntil([&] { return f.find<StaffTile>(firstTile) != nullptr; }));
    // Not waited for: both tiles come from the same list, so once the first is there the second
    // must be too.
    EXPECT_NE(f.find<StaffTile>(nextTile), nullptr);
    // The administrator and the headmaster make two. An empty list kept from the time without an
    // account would give none.
    EXPECT_EQ(runTask(f.scope.container().future(staffRolesProvider(school.schoolId))).size(), 2);
}
