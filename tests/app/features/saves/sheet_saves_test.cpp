// The forms that save, against the stand-in: dismissed while their request is
// in flight, the record is stored and the screens that list it reload; pressed
// twice quickly, one record is made.
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/fee_template_tile.h"
#include "app/features/billing/invoice_detail_parts.h"
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/families/families_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "tests/app/features/families/family_fixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Adds the lookups and the per-case state that the SaveCase functions share. Each test builds a
// new fixture for every case, so the ids and subscriptions start out empty; a case's open step
// fills them in, and its stored and shown steps read them afterwards.
struct SavesFixture : FamilyFixture {
    using FamilyFixture::FamilyFixture;

    // A widget that does not exist yet counts as not visible instead of failing, so this can be
    // polled with waitUntil while a page is still being built. Visibility is judged relative to
    // the test window, so it does not depend on the window itself being on screen.
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    // Widgets of the page below the sheet whose names start with prefix.
    int shownWithPrefix(const QString &prefix) const
    {
        int count = 0;
        // The prefix goes into the pattern unescaped, so it must not contain characters special to
        // regular expressions. The ^ anchor keeps names that merely contain the prefix from
        // matching.
        for (QWidget *widget : window.findChildren<QWidget *>(QRegularExpression(u'^' + prefix)))
            count += widget->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
    // Counts hidden widgets too, for a list that is covered by another page and so would give zero
    // from shownWithPrefix.
    int withPrefix(const QString &prefix) const
    {
        return static_cast<int>(window.findChildren<QWidget *>(QRegularExpression(u'^' + prefix)).size());
    }
    // Clears the field first, so text already in it does not end up in front of the typed text.
    // The ASSERT only returns from this helper: the caller's next steps still run, and the tests
    // notice the failure through HasFatalFailure once open returns.
    void typeInto(const QString &name, const QString &text)
    {
        auto *edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // True once no request is in flight. Wait for this before a final row count, so that a late
    // second insert cannot arrive after the count.
    bool settled()
    {
        return waitUntil([&] { return transport->inFlight() == 0; });
    }

    // Household id for the payment and parent cases. It hides the FamilyFixture function of the
    // same name, which is why the cases call f.FamilyFixture::family(...) in full.
    QString family;
    // Id of the row a case works on: the fee assignment for payment, the user_roles row for staff,
    // the child for child and incident.
    QString line;
    // Lists shown elsewhere in the application, kept loaded.
    std::vector<platform::state::ProviderSubscription> shownElsewhere;
};

// One form: how to reach it filled in, its button, how to leave it, where the
// record is stored and which widgets show it.
struct SaveCase {
    const char *name;
    // Passed to the fixture's constructor, so it is settled before open runs.
    const char *role;
    // Must stop just short of the press: the tests themselves click the button and check that the
    // save has started.
    std::function<void(SavesFixture &)> open;
    QString button;
    // Runs while the save is still going. Sheets take Escape; forms that are pages of their own
    // are popped off the router.
    std::function<void(SavesFixture &)> leave;
    // Counts matching rows in the backend, not in the app; both tests expect exactly 1.
    std::function<int(SavesFixture &)> stored;
    // Polled until true, so it has to return false, not fail, while widgets are missing or a list
    // is still loading.
    std::function<bool(SavesFixture &)> shown;
    // More that must hold after a save made with the form dismissed.
    std::function<void(SavesFixture &)> afterwards = {};
};

// Sends the key to whatever is topmost, so the sheet must already be open and nothing else may lie
// above it.
void escape(SavesFixture &f)
{
    ASSERT_NE(f.top(), nullptr);
    QTest::keyClick(f.top(), Qt::Key_Escape);
}

// Takes no fixture and so does not depend on what the app has loaded: a row counts only when the
// service returns it.
int count(const QString &pathAndQuery)
{
    return static_cast<int>(serviceSelect(pathAndQuery).size());
}

// Opens a screen and then the form behind its add button. The button is waited for because it may
// appear only after the screen itself, and field names a widget whose presence in the modal shows
// that the form is up.
void openSheet(SavesFixture &f, const QString &location, const QString &screen, const QString &add,
               const QString &field)
{
    f.open(location, screen);
    ASSERT_TRUE(waitUntil([&] { return f.visible(add); })) << add.toStdString();
    f.click(add);
    ASSERT_TRUE(f.waitForModal(field));
}

// The lambdas capture nothing; whatever one step must hand to the next goes through the fixture.
// That lets both tests run the same table, each case with its own fixture.
std::vector<SaveCase> saveCases()
{
    return {
        {"payment", "admin",
         [](SavesFixture &f) {
             f.family = f.FamilyFixture::family("Smith Household");
             f.line = f.invoiceLine(f.child(f.family, "Ava"), 300);
             // Subscribed before the save, so the shown step tests that a list already in use is
             // loaded again, not that a first read fetches fresh data.
             f.shownElsewhere.push_back(
                 f.scope.container().listen(feeAssignmentsProvider(std::nullopt), [](auto *, const auto &) {}));
             f.openInvoice(f.line);
             // The empty history must have loaded before the payment is made; a payment tile seen
             // later can then only come from a reload.
             ASSERT_TRUE(waitUntil([&] { return f.visible("invoiceNoPayments"); }));
             f.click("invoiceRecordPayment");
             ASSERT_TRUE(f.waitForModal("paymentSubmit"));
         },
         "paymentSubmit", escape, [](SavesFixture &f) { return count("payments?fee_assignment_id=eq." + f.line); },
         [](SavesFixture &f) {
             // The history under the sheet, and the invoice list the billing pages read.
             const auto lines = f.scope.container().read(feeAssignmentsProvider(std::nullopt));
             // The sheet is submitted as it opens, with no amount typed, and the 300 invoice must
             // then read as paid. A list still loading does not count even if it has a value,
             // since that value may be from before the save.
             return f.find("invoicePayments") && !f.find("invoicePayments")->findChildren<PaymentTile *>().isEmpty() &&
                 lines.hasValue() && !lines.isLoading() && !lines.value().isEmpty() &&
                 lines.value().first().status() == FeeAssignmentStatus::paid;
         }},
        {"fee template", "super_admin",
         [](SavesFixture &f) {
             openSheet(f, "/billing/templates", "feeTemplatesScreen", "feeTemplatesAdd", "feeName");
             f.typeInto("feeName", "Tuition");
             f.typeInto("feeAmount", "1500");
         },
         "feeSubmit", escape, [](SavesFixture &f) { return count("fee_templates?school_id=eq." + f.school.schoolId); },
         [](SavesFixture &f) { return f.window.findChildren<FeeTemplateTile *>().size() == 1; },
         [](SavesFixture &f) {
             // The list holds the new tuition template, so a second one for all classes is refused.
             f.click("feeTemplatesAdd");
             ASSERT_TRUE(f.waitForModal("feeName"));
             f.typeInto("feeName", "Second Tuition");
             f.typeInto("feeAmount", "100");
             f.clickInModal("feeSubmit");
             EXPECT_TRUE(f.waitForMessage("A tuition template already exists"));
             // Lets any request finish first, so a second template that was wrongly sent would
             // show up in the count below.
             EXPECT_TRUE(f.settled());
             EXPECT_EQ(count("fee_templates?school_id=eq." + f.school.schoolId), 1);
         }},
        {"parent", "admin",
         [](SavesFixture &f) {
             f.family = f.FamilyFixture::family("Botha");
             openSheet(f, "/families/" + f.family, "familyDetailScreen", "familyAddParent", "parentFirstName");
             f.typeInto("parentFirstName", "Anna");
             f.typeInto("parentLastName", "Botha");
         },
         "parentSubmit", escape, [](SavesFixture &f) { return count("parent_records?family_id=eq." + f.family); },
         [](SavesFixture &f) { return f.shownWithPrefix("familyParent_") == 1; }},
        {"class", "admin",
         [](SavesFixture &f) {
             openSheet(f, "/admin/classes", "manageClassesScreen", "manageClassesAdd", "classFormName");
             f.typeInto("classFormName", "Owls");
         },
         "classFormSave", escape,
         [](SavesFixture &f) { return count("classes?school_id=eq." + f.school.schoolId + "&name=eq.Owls"); },
         [](SavesFixture &f) {
             // The tile is named after the id of the stored row, so the row is fetched first.
             // Until it exists the check is false and at(0) is never reached.
             const QJsonArray rows = serviceSelect("classes?school_id=eq." + f.school.schoolId + "&name=eq.Owls");
             return !rows.isEmpty() && f.visible("classTile_" + rows.at(0)["id"].toString());
         }},
        {"family", "admin",
         [](SavesFixture &f) {
             openSheet(f, "/families", "familiesScreen", "familiesAdd", "createFamilySurname");
             f.typeInto("createFamilySurname", "Nkosi");
         },
         "createFamilySubmit", escape,
         [](SavesFixture &f) { return count("families?school_id=eq." + f.school.schoolId); },
         // A saved family opens its page: the list stays below it.
         [](SavesFixture &f) { return f.withPrefix("familyCard_") == 1; }},
        {"event", "admin",
         [](SavesFixture &f) {
             f.open("/calendar", "calendarScreen");
             // The form is handed the class list as it stands.
             ASSERT_TRUE(
                 waitUntil([&] { return f.get<CalendarScreen>("calendarScreen")->selectedClassId().has_value(); }));
             f.click("calendarAddEvent");
             ASSERT_TRUE(f.waitForModal("eventTitleField"));
             f.typeInto("eventTitleField", "Sports day");
         },
         "eventSaveButton", escape,
         [](SavesFixture &f) { return count("calendar_events?school_id=eq." + f.school.schoolId); },
         [](SavesFixture &f) { return f.window.findChildren<EventTile *>().size() == 1; }},
        {"family tab", "admin",
         [](SavesFixture &f) {
             // Created without a family, so that the family tab has one to create.
             const QString childId = f.child(std::nullopt, "Mia");
             auto *profile = f.open<QWidget>("/child/" + childId, "childProfileScreen");
             ASSERT_NE(profile, nullptr);
             ASSERT_TRUE(waitUntil([&] { return f.find("familyTab") != nullptr; }));
             auto *tabs = profile->findChild<QTabBar *>();
             ASSERT_NE(tabs, nullptr);
             // The create button exists on a tab that is not in front at first, so it becomes
             // visible only after this switch.
             tabs->setCurrentIndex(1);
             ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabCreate"); }));
             f.shownElsewhere.push_back(
                 f.scope.container().listen(families::familiesProvider, [](auto *, const auto &) {}));
         },
         "familyTabCreate", [](SavesFixture &f) { f.router->pop(); },
         [](SavesFixture &f) { return count("families?school_id=eq." + f.school.schoolId); },
         [](SavesFixture &f) {
             // Leaving pops the child's page, so no widget is left to look at and the provider is
             // read instead.
             const auto listed = f.scope.container().read(families::familiesProvider);
             return listed.hasValue() && !listed.isLoading() && listed.value().size() == 1;
         }},
        {"school", "admin",
         [](SavesFixture &f) {
             f.open("/admin/school-settings", "schoolSettingsScreen");
             ASSERT_TRUE(waitUntil([&] { return f.visible("schoolEditButton"); }));
             f.click("schoolEditButton");
             ASSERT_TRUE(f.waitForModal("schoolEditName"));
             f.typeInto("schoolEditName", "Sunny Days");
         },
         "schoolEditSave", escape,
         [](SavesFixture &f) { return count("schools?id=eq." + f.school.schoolId + "&name=eq.Sunny%20Days"); },
         [](SavesFixture &f) { return f.shown("schoolInfo_name") == "Sunny Days"; }},
        {"staff", "admin",
         [](SavesFixture &f) {
             const TestUser teacher = signUpUser("teacher");
             grantRole(teacher, f.school.schoolId, "teacher", f.school.classId);
             // The role row's id names the staff tile and also picks out the row that stored
             // checks.
             f.line = serviceSelect("user_roles?school_id=eq." + f.school.schoolId + "&user_id=eq." + teacher.id)
                          .at(0)["id"]
                          .toString();
             f.open("/admin/staff", "staffInviteScreen");
             ASSERT_TRUE(waitUntil([&] { return f.find<QTabBar>("staffTabs") != nullptr; }));
             f.get<QTabBar>("staffTabs")->setCurrentIndex(1);
             // Laid out before the press lands on it.
             ASSERT_TRUE(waitUntil([&] {
                 auto *tile = f.find("staffTile_" + f.line);
                 return tile && tile->isVisibleTo(&f.window) && tile->height() > 0;
             }));
             // Handles events still queued, such as layout changes, so the tile does not move
             // between finding it and clicking it.
             QCoreApplication::processEvents();
             f.click("staffTile_" + f.line);
             ASSERT_TRUE(f.waitForModal("staffEditRoles"));
             // The save has to change the existing row: stored asks for the same id with the new
             // role, so a newly added headmaster row would not satisfy it.
             QTest::mouseClick(f.inModal<platform::ui::ChoiceChips>("staffEditRoles")->chip("headmaster"),
                               Qt::LeftButton);
         },
         "staffEditSave", escape,
         [](SavesFixture &f) { return count("user_roles?id=eq." + f.line + "&role=eq.headmaster"); },
         [](SavesFixture &f) {
             // Looked up again on every poll, because a reload may replace the tiles and a kept
             // pointer could dangle.
             auto *tile = f.find("staffTile_" + f.line);
             auto *role = tile ? tile->findChild<QLabel *>("staffTileRole") : nullptr;
             return role && role->text().contains("Headmaster", Qt::CaseInsensitive);
         }},
        {"child", "admin",
         [](SavesFixture &f) {
             f.line = f.child(std::nullopt, "Mia");
             f.open("/child/" + f.line, "childProfileScreen");
             ASSERT_TRUE(waitUntil([&] { return f.visible("childProfileEdit"); }));
             f.click("childProfileEdit");
             ASSERT_TRUE(f.waitForModal("editChildFirstName"));
             auto *classChoice = f.inModal<QComboBox>("editChildClass");
             // The classes may reach the combo box after the sheet has opened; choosing before the
             // entry is there would find nothing to select.
             ASSERT_TRUE(waitUntil([&] { return classChoice->findData(f.school.classId) >= 0; }));
             SchoolScreenFixture::choose(classChoice, f.school.classId);
             SchoolScreenFixture::choose(f.inModal<QComboBox>("editChildGender"), "Female");
             f.typeInto("editChildLastName", "Botha");
             f.typeInto("editChildFirstName", "Amelia");
         },
         "editChildSave", escape,
         [](SavesFixture &f) { return count("children?id=eq." + f.line + "&first_name=eq.Amelia"); },
         [](SavesFixture &f) { return f.shown("childProfileName").startsWith("Amelia"); }},
        {"incident", "teacher",
         [](SavesFixture &f) {
             f.line = f.child(std::nullopt, "Leo");
             f.shownElsewhere.push_back(
                 f.scope.container().listen(childIncidentsListProvider(f.line), [](auto *, const auto &) {}));
             f.router->push("/incident/new?childId=" + f.line);
             ASSERT_TRUE(waitUntil([&] { return f.visible("incidentDescription"); }));
             // These are multi-line editors, which typeInto cannot find because it looks for a
             // QLineEdit, so they are focused and typed into directly.
             for (const auto &[field, text] : {std::pair{"incidentDescription", "Fell in the sandpit"},
                                               std::pair{"incidentActionTaken", "Cleaned the graze"}}) {
                 auto *edit = f.get<QPlainTextEdit>(field);
                 edit->setFocus();
                 QTest::keyClicks(edit, text);
             }
         },
         "submitReportButton", [](SavesFixture &f) { f.router->pop(); },
         [](SavesFixture &f) { return count("incidents?child_id=eq." + f.line); },
         [](SavesFixture &f) {
             const auto listed = f.scope.container().read(childIncidentsListProvider(f.line));
             return listed.hasValue() && !listed.isLoading() && listed.value().size() == 1;
         }},
    };
}

// Looks in the open sheet first and falls back to the page, for forms such as the family tab and
// the incident report that have no sheet.
QWidget *button(SavesFixture &f, const QString &name)
{
    auto *inSheet = f.inModal(name);
    return inSheet ? inSheet : f.get(name);
}

// The press started the save: its request is out, or the button shows it
// running (a report is kept on this device before it is sent).
bool underWay(SavesFixture &f, QWidget *pressed)
{
    // For a button of another class the cast gives null, and then only a request in flight counts
    // as started.
    const auto *busy = qobject_cast<const platform::ui::BusyButton *>(pressed);
    return f.transport->inFlight() > 0 || (busy && busy->isBusy());
}

TEST(SheetSaves, DismissedWhileSavingTheRecordIsStoredAndTheListsReload)
{
    for (const SaveCase &c : saveCases()) {
        SCOPED_TRACE(c.name);
        SavesFixture f(QString::fromLatin1(c.role));
        c.open(f);
        // An ASSERT inside open leaves only that lambda, so its failure has to be picked up here.
        // Returning also skips the remaining cases.
        if (testing::Test::HasFatalFailure())
            return;
        QWidget *pressed = button(f, c.button);
        QTest::mouseClick(pressed, Qt::LeftButton);
        // Checked before leaving: if the save had not started, or had already finished, dismissing
        // the form would prove nothing about a save in flight.
        ASSERT_TRUE(underWay(f, pressed)) << "the save is under way";
        c.leave(f);
        // Polled, because the form is gone and nothing on screen tells when the row has been
        // written.
        EXPECT_TRUE(waitUntil([&] { return c.stored(f) == 1; }));
        EXPECT_TRUE(waitUntil([&] { return c.shown(f); })) << "the list shows the record";
        EXPECT_TRUE(f.settled());
        if (c.afterwards)
            c.afterwards(f);
    }
}

TEST(SheetSaves, PressedTwiceQuicklyOneRecord)
{
    for (const SaveCase &c : saveCases()) {
        SCOPED_TRACE(c.name);
        SavesFixture f(QString::fromLatin1(c.role));
        c.open(f);
        if (testing::Test::HasFatalFailure())
            return;
        // A QPointer turns null when the button is deleted, so the check before the second click
        // can catch a form that closed too early.
        QPointer<QWidget> pressed = button(f, c.button);
        QTest::mouseClick(pressed, Qt::LeftButton);
        ASSERT_TRUE(underWay(f, pressed)) << "the save is under way";
        ASSERT_TRUE(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return c.shown(f); })) << "the list shows the record";
        EXPECT_TRUE(f.settled());
        // Counted once, after everything has settled. Polling for 1 would succeed on the first row
        // and miss a duplicate arriving just after it.
        EXPECT_EQ(c.stored(f), 1);
    }
}

} // namespace
