// After each kind of write, made through its own screen against the stand-in,
// the screens that show the changed data and were open before it show the new
// data (read from their widgets).
#include "app/core/widgets/keyed_column.h"
#include "app/features/admin/invite_codes_screen.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/admin/staff_edit_sheet.h"
#include "app/features/admin/staff_tile.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/billing_settings_screen.h"
#include "app/features/billing/fee_template_tile.h"
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/children/add_child_screen.h"
#include "app/features/children/child_profile_screen.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/class_tile.h"
#include "app/features/classes/manage_classes_screen.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/dashboard/stat_card.h"
#include "app/features/incidents/incident_submission.h"
#include "app/features/photos/photo_gallery_screen.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/school/school_providers.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/pull_to_refresh.h"
#include "shared/rand_format.h"
#include "tests/app/features/families/family_fixture.h"
#include "tests/platform/image/photo_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;

namespace {

// A row opens several screens and writes through them against the stand-in:
// on a loaded machine that takes longer than one screen's read, so the rows
// allow more before they call a change missing.
template<typename Pred>
bool settles(Pred pred)
{
    // Returns as soon as the condition holds, so the long limit costs time only when a change does
    // not come.
    return waitUntil(std::move(pred), std::chrono::seconds(30));
}

// Adds the steps that the rows of the table share, and a few fields in which a row's open step
// leaves ids or counts for its write and shows steps. Each row gets a fixture of its own, so
// nothing carries over between rows.
struct ReloadsFixture : FamilyFixture {
    using FamilyFixture::FamilyFixture;

    bool visible(const QString &name) const
    {
        // False for a widget that is missing as well as for one that is hidden, so a row that must
        // tell them apart uses find() instead. A screen under the top one is hidden and counts as
        // not visible.
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    int shownWithPrefix(const QString &prefix) const
    {
        int count = 0;
        // The prefix goes into the pattern as it is, so it must hold no characters with a meaning
        // in regular expressions. Without the anchor, names that merely contain it would match
        // too.
        for (QWidget *widget : window.findChildren<QWidget *>(QRegularExpression(u'^' + prefix)))
            count += widget->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
    // Opens location over the screen shown now; the write happens there.
    void over(const QString &location)
    {
        // Pushed and not replaced: the screen below stays alive with the data it has read, and
        // that is what a missing reload would leave stale.
        router->push(location);
        ASSERT_TRUE(waitFor(location));
    }
    // Back to the screen that was open before the write.
    void back(const QString &location)
    {
        // Uncovers the old screen without opening it anew, so what it shows next must come from a
        // reload.
        router->pop();
        ASSERT_TRUE(waitFor(location));
    }
    void confirm()
    {
        // The question may open only after other work, so it is waited for before the click.
        ASSERT_TRUE(waitForModal(QStringLiteral("confirmAccept")));
        clickInModal(QStringLiteral("confirmAccept"));
    }
    void familyTab(const QString &kid)
    {
        open<ChildProfileScreen>("/child/" + kid, "childProfileScreen");
        showFamilyTab();
    }
    void showFamilyTab()
    {
        auto *profile = find<ChildProfileScreen>("childProfileScreen");
        ASSERT_NE(profile, nullptr);
        // The second tab and its content come once the profile has loaded; choosing index 1 before
        // that would find no such tab.
        ASSERT_TRUE(settles([&] { return profile->tabBar()->count() == 2 && find("familyTab"); }));
        profile->tabBar()->setCurrentIndex(1);
    }
    // The texts of the labels in the widget called name, shown or not (a
    // screen under the top one is hidden), joined.
    QString textsIn(const QString &name) const
    {
        // Reads hidden labels on purpose: several rows check screens that lie under the top one. A
        // missing widget gives an empty string, so a check for a missing text should also make
        // sure that the widget is there.
        QStringList texts;
        if (auto *widget = find(name))
            for (QLabel *label : widget->findChildren<QLabel *>())
                texts << label->text();
        return texts.join(u'\n');
    }
    QString labelText(const QString &name) const
    {
        // Unlike shown() on a covered screen, this also gives the text of a hidden label; empty
        // when there is no such label.
        auto *label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // The family tab's labels, joined.
    QString familyTabText() const
    {
        QStringList texts;
        if (auto *tab = find("familyTab"))
            for (QLabel *label : tab->findChildren<QLabel *>())
                texts << label->text();
        return texts.join(u'\n');
    }
    // A child added through the add-child screen, left without a family
    // unless familyName names one to create.
    void addChildThroughScreen(const QString &firstName, const QString &familyName = {})
    {
        over("/add-child?classId=" + school.classId);
        auto *screen = get<AddChildScreen>("addChildScreen");
        type("addChildFirstName", firstName);
        type("addChildLastName", "Dlamini");
        choose(get<QComboBox>("addChildGender"), "Female");
        // Opens the picker that the next line answers.
        screen->pickDob();
        pickDate(QDate::currentDate().addYears(-3));
        // The picked date reaches the form after the picker closes; a submit before that would go
        // out without it.
        ASSERT_TRUE(settles([&] { return screen->dateOfBirth().has_value(); }));
        click("addChildSubmit");
        // A saved child is followed by the question about its family. Both branches answer it,
        // since the sheet has to close before the row goes on.
        if (familyName.isEmpty()) {
            ASSERT_TRUE(waitForModal("linkFamilySkip"));
            clickInModal("linkFamilySkip");
        } else {
            ASSERT_TRUE(waitForModal("linkFamilyToNew"));
            clickInModal("linkFamilyToNew");
            QTest::keyClicks(inModal<QLineEdit>("linkFamilyName"), familyName);
            clickInModal("linkFamilyCreate");
        }
        ASSERT_TRUE(settles([&] { return top() == nullptr; }));
        // Expects exactly one child in the whole school, so use this only in a row that has added
        // no other child.
        ASSERT_TRUE(settles([&] { return count("children?select=id&school_id=eq." + school.schoolId) == 1; }));
    }
    // Edits the child on the profile shown now: change fills the sheet.
    void editChild(const std::function<void()> &change)
    {
        ASSERT_TRUE(settles([&] { return visible("childProfileEdit"); }));
        click("childProfileEdit");
        ASSERT_TRUE(waitForModal("editChildSheet"));
        // Runs while the sheet is open and before Save. It is a caller's function, so a failed
        // ASSERT in it does not stop this one.
        change();
        // Chosen in each edit, whatever change fills in.
        choose(inModal<QComboBox>("editChildGender"), "Female");
        clickInModal("editChildSave");
        // The sheet closes once the save has gone through, so callers may read the child's row
        // right after this.
        ASSERT_TRUE(settles([&] { return top() == nullptr; }));
    }
    CalendarScreen *calendar() const { return find<CalendarScreen>("calendarScreen"); }
    bool calendarSettled() const
    {
        // The parts are checked in order, so the null check guards the rest. Settled means a class
        // is chosen, the day's summary has replaced its placeholder and no request is still under
        // way.
        return calendar() && calendar()->selectedClassId() && visible("calendarDaySummary") &&
            !visible("calendarDayShimmer") && transport->inFlight() == 0;
    }
    // Turns the page as the month view's arrows would; the chosen day is not touched here.
    void pageTo(const QDate &month) { calendar()->monthView()->setCurrentPage(month.year(), month.month()); }
    // An unpaid line due days ago (negative: ahead), on a fee of its own.
    QString dueLine(int daysAgo)
    {
        // Also sets familyId and childId, which rows use afterwards to find the family's and the
        // child's screens.
        familyId = family("Smith Household");
        const QString kid = childId = child(familyId, "Ava");
        // The sign is turned: 3 gives a date three days ago, so the line is overdue; -3 would give
        // one three days ahead.
        const QString fee = serviceInsert("fees",
                                          {{"school_id", school.schoolId},
                                           {"name", "Tuition"},
                                           {"due_date", QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate)}})
                                .value("id")
                                .toString();
        // Base and final amount are equal, so the whole 300 is outstanding. The id returned is the
        // one in the names of the overdue and invoice tiles.
        return serviceInsert("fee_assignments",
                             {{"fee_id", fee},
                              {"child_id", kid},
                              {"base_amount", 300},
                              {"final_amount", 300},
                              {"status", "pending"}})
            .value("id")
            .toString();
    }
    // The connection goes and comes back.
    void reconnect()
    {
        // Goes through no connection first, so that Wi-Fi arrives as a return and not as a type
        // that was already set.
        scope.connectivity().setTypes({ConnectionType::None});
        scope.connectivity().setTypes({ConnectionType::Wifi});
    }
    // A staff code of the school, made as the signed-in administrator.
    QString staffCode(const QString &role) const
    {
        const QJsonObject args{{"p_school_id", school.schoolId}, {"p_role", role}};
        // Sent with the administrator's own token and not through the service, so the code is made
        // under that account.
        const HttpReply reply = requestAs(school.staff.accessToken, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                          QJsonDocument(args).toJson(), {{"Content-Type", "application/json"}});
        // Does not stop the caller: on a failure the code returned is not usable, and the row
        // fails with it.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // The reply's body is a bare JSON string, not an object.
        return reply.json().toString();
    }
    QString roleRow(const QString &userId) const
    {
        // The id of the role's row and not of the user, because the staff tiles are named after
        // it.
        return serviceSelect("user_roles?school_id=eq." + school.schoolId + "&user_id=eq." + userId)
            .at(0)["id"]
            .toString();
    }
    void staffTab()
    {
        // The tabs are not there as soon as the location is reached, so they are waited for; index
        // 1 is the list of current staff.
        ASSERT_TRUE(settles([&] { return find<QTabBar>("staffTabs") != nullptr; }));
        get<QTabBar>("staffTabs")->setCurrentIndex(1);
    }

    QString childId;
    QString familyId;
    // The id the row is about: a fee line in the billing rows, a message thread in the row about
    // unread messages.
    QString line;
    // A second value for comparison: the id of another class, code or role row, or a card's text
    // from before the write.
    QString other;
    // What was seen before the write: a number of audit tiles, or 1 for a closed day and 0 for an
    // open one.
    int before = 0;
};

// One write: the screens to open first, the write through its own screen,
// and what those screens show once they have caught up.
struct ReloadCase {
    // Also the name of the generated test, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Must leave the old data loaded on screen: data not yet read would come in fresh later and
    // hide a missing reload.
    std::function<void(ReloadsFixture &)> open;
    std::function<void(ReloadsFixture &)> write;
    // Called once before the write, when it must be false, and then again and again until it is
    // true. It may therefore look at things but not change them.
    std::function<bool(ReloadsFixture &)> shows;
    // Last and with a default, so that only the rows that need another role name one.
    const char *role = "admin";
};

void editClass(ReloadsFixture &f)
{
    auto *screen = f.get<ManageClassesScreen>("manageClassesScreen");
    // The tiles come with the loaded list, and row() below needs the class to be in it.
    ASSERT_TRUE(settles([&] { return screen->tiles()->keys().contains(f.school.classId); }));
    // Sends the tile's own signal in place of a press on it. The cast relies on this column
    // holding only class tiles.
    emit static_cast<ClassTile *>(screen->tiles()->row(f.school.classId))->editRequested();
    ASSERT_TRUE(f.waitForModal("classFormName"));
}

// Pushed over the screen that is open, which has to stay alive underneath.
void openClassEdit(ReloadsFixture &f)
{
    f.over("/admin/classes");
    editClass(f);
}

std::vector<ReloadCase> reloadCases()
{
    return {
        {"ClassEditedShowsInTheClassHeader",
         [](ReloadsFixture &f) {
             f.open("/classes/" + f.school.classId, "classDetailScreen");
             // The old name has to be shown first, otherwise the header could read the new one on
             // its first load.
             ASSERT_TRUE(settles([&] { return !f.shown("classDetailName").isEmpty(); }));
         },
         [](ReloadsFixture &f) {
             openClassEdit(f);
             // Name and capacity change together, as the header shows both.
             f.inModal<QLineEdit>("classFormName")->setText("Owls");
             f.inModal<QLineEdit>("classFormCapacity")->setText("12");
             f.clickInModal("classFormSave");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // Pops the list of classes; the header underneath was not rebuilt and must have read
             // the class again.
             f.back("/classes/" + f.school.classId);
         },
         [](ReloadsFixture &f) {
             return f.shown("classDetailName") == "Owls" && f.shown("classDetailCapacityPill").contains("12");
         }},
        {"ChildLinkedOnTheFamilyPageShowsInItsProfile",
         [](ReloadsFixture &f) {
             f.familyId = f.family("Botha Family");
             // Made without a family, so its profile offers to create one; that offer must vanish
             // after the link.
             f.childId = f.child(std::nullopt, "Mia");
             f.familyTab(f.childId);
             ASSERT_TRUE(settles([&] { return f.visible("familyTabCreate"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/families/" + f.familyId);
             ASSERT_TRUE(settles([&] { return f.visible("familyLinkChild"); }));
             f.click("familyLinkChild");
             // The list of children to link is read when the sheet opens, so the candidate itself
             // is waited for.
             ASSERT_TRUE(f.waitForModal("linkCandidate_" + f.childId));
             f.clickInModal("linkCandidate_" + f.childId);
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             f.back("/child/" + f.childId);
         },
         [](ReloadsFixture &f) { return !f.visible("familyTabCreate") && f.visible("familyTabChild_" + f.childId); }},
        {"ChildUnlinkedOnTheFamilyPageShowsInItsProfile",
         [](ReloadsFixture &f) {
             f.familyId = f.family("Botha Family");
             // Starts as the opposite of the row before: the child is in the family and its tab
             // lists it.
             f.childId = f.child(f.familyId, "Mia");
             f.familyTab(f.childId);
             ASSERT_TRUE(settles([&] { return f.visible("familyTabChild_" + f.childId); }));
         },
         [](ReloadsFixture &f) {
             f.over("/families/" + f.familyId);
             ASSERT_TRUE(settles([&] { return f.visible("familyChild_" + f.childId); }));
             // Searched inside the child's own row, because the button's name does not say which
             // child it belongs to.
             QTest::mouseClick(f.get("familyChild_" + f.childId)->findChild<QToolButton *>("familyChildUnlink"),
                               Qt::LeftButton);
             f.confirm();
             // Waits for the stored row, so that the way back starts after the write and not
             // beside it.
             ASSERT_TRUE(settles([&] { return f.childRow(f.childId).value("family_id").isNull(); }));
             f.back("/child/" + f.childId);
         },
         [](ReloadsFixture &f) { return f.visible("familyTabCreate") && !f.find("familyTabChild_" + f.childId); }},
        {"SurnameEditedShowsInTheFamilyTab",
         [](ReloadsFixture &f) {
             f.childId = f.child(std::nullopt, "Mia");
             f.familyTab(f.childId);
             ASSERT_TRUE(settles([&] { return f.visible("familyTabCreate"); }));
         },
         [](ReloadsFixture &f) {
             f.editChild([&] {
                 f.inModal<QLineEdit>("editChildFirstName")->setText("Lerato");
                 f.inModal<QLineEdit>("editChildLastName")->setText("Mokoena");
             });
             // A failed ASSERT in editChild ends only that helper, so the row has to stop here by
             // itself.
             ASSERT_FALSE(testing::Test::HasFatalFailure());
             // The header must carry the new name before the button is pressed, since the new
             // family is named from what the profile holds.
             ASSERT_TRUE(settles([&] { return f.shown("childProfileName") == "Lerato Mokoena"; }));
             // The family it makes is named after the surname it has now.
             f.click("familyTabCreate");
             // The create button writes the family and then links it; the child's family_id shows
             // that both are done.
             ASSERT_TRUE(settles([&] { return !f.childRow(f.childId).value("family_id").isNull(); }));
         },
         [](ReloadsFixture &f) {
             // Read from the backend on each try, as the family's id is not known to the row
             // beforehand.
             const QString familyId = f.childRow(f.childId).value("family_id").toString();
             return !familyId.isEmpty() &&
                 f.row("families", familyId).value("display_name").toString() == "Mokoena Family" &&
                 f.visible("familyTabChild_" + f.childId);
         }},
        {"FamilyCreatedWhileAddingAChildShowsInTheFamiliesTab",
         [](ReloadsFixture &f) {
             f.open("/families", "familiesScreen");
             // An empty list has to be on screen first; it is what would stay if the new family
             // were not reported.
             ASSERT_TRUE(settles([&] { return f.visible("familiesEmpty"); }));
         },
         [](ReloadsFixture &f) {
             f.addChildThroughScreen("Thandi", "Dlamini Family");
             // Goes to the location by name instead of popping, so the row does not depend on
             // where the add-child steps end.
             f.router->go("/families");
             ASSERT_TRUE(f.waitFor("/families"));
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("familyCard_") == 1 && !f.visible("familiesEmpty"); }},
        {"ChildAddedShowsInTheClassCardCount",
         [](ReloadsFixture &f) {
             f.open("/classes", "classListScreen");
             // The count is known to be 0 first. Before the card has loaded the text is different,
             // and this waits for that too.
             ASSERT_TRUE(settles([&] { return f.shown("classCardChildren") == "0 children"; }));
         },
         [](ReloadsFixture &f) {
             // No family is named, so the question about it is skipped and only the class's count
             // is at stake.
             f.addChildThroughScreen("Thandi");
             f.router->go("/classes");
             ASSERT_TRUE(f.waitFor("/classes"));
         },
         [](ReloadsFixture &f) { return f.shown("classCardChildren") == "1 children"; }},
        {"ChildEnrolledShowsInHomesAttendance",
         [](ReloadsFixture &f) {
             f.open("/home", "dashboardScreen");
             // Without children the card shows a note in place of its figures, so the write has to
             // change its whole layout.
             ASSERT_TRUE(settles([&] { return f.visible("attendanceNoChildren"); }));
         },
         [](ReloadsFixture &f) {
             f.addChildThroughScreen("Thandi");
             f.router->go("/home");
             ASSERT_TRUE(f.waitFor("/home"));
         },
         [](ReloadsFixture &f) {
             // One child and no log for today: it counts in the total and among those not logged,
             // so both figures are 1.
             return f.visible("attendanceTotalChip") && f.shown("attendanceTotalChip") == "1 children" &&
                 f.shown("attendanceNotLoggedCount") == "1";
         }},
        {"LogSectionsThatFailedToReadAreReadOnTheNextOpening",
         [](ReloadsFixture &f) {
             f.over("/admin/classes");
             // Nothing may be under way when the failure is set, or an earlier request could use
             // it up.
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             // Fails one read of the log settings, the one that the form makes when it opens.
             f.failNext("GET", "class_daily_log_config");
             editClass(f);
             // No failure left means that the form did try to read; only then does closing it
             // leave a failed read behind.
             ASSERT_TRUE(settles([&] { return f.failuresLeft() == 0 && f.transport->inFlight() == 0; }));
             // Closes the form without saving, so no write is there to cause a reload.
             QTest::keyClick(f.top(), Qt::Key_Escape);
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
         },
         editClass,
         [](ReloadsFixture &f) {
             // Here the write step only opens the form again. The sections show if it reads the
             // settings anew instead of keeping the earlier failure.
             return f.inModal("classFormToggles") && f.inModal("classFormToggles")->isVisibleTo(f.top());
         }},
        {"AttendanceLoggedShowsInTheCalendar",
         [](ReloadsFixture &f) {
             f.childId = f.child(std::nullopt, "Mia");
             f.open("/calendar", "calendarScreen");
             ASSERT_TRUE(settles([&] { return f.calendarSettled(); }));
             // No log exists yet, so there is no chip at all; the calendar has read the day as
             // empty.
             ASSERT_FALSE(f.find("calendarPresentChip"));
         },
         [](ReloadsFixture &f) {
             f.over("/daily-log/" + f.school.classId);
             // Waits for everything the button works on: the button itself, the child's tile and
             // the notifier's loaded day. Pressed earlier, it could mark a list that is not
             // complete.
             ASSERT_TRUE(settles([&] {
                 auto *button = f.find<QPushButton>("dailyLogAllPresent");
                 return button && button->isVisibleTo(&f.window) && button->isEnabled() &&
                     f.find("dailyLogTile_" + f.childId) &&
                     classDailyLogNotifierProvider.notifier(f.scope.container())
                         ->hasLoaded(f.school.classId, QDate::currentDate()) &&
                     f.transport->inFlight() == 0;
             }));
             // The list takes the loaded day on its next render.
             QCoreApplication::processEvents();
             // Uses click() on the button, so the press does not depend on where it lies in the
             // window.
             f.get<QPushButton>("dailyLogAllPresent")->click();
             // The log must be stored before the way back, and there must be exactly one for the
             // child.
             ASSERT_TRUE(settles([&] { return f.count("daily_logs?select=id&child_id=eq." + f.childId) == 1; }));
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             f.back("/calendar");
             // Tapping today again.
             f.calendar()->chooseDay(QDate::currentDate());
         },
         [](ReloadsFixture &f) {
             // The chip is built only with logs to count, so it may be missing while the calendar
             // still reads.
             auto *chip = f.find<StatChip>("calendarPresentChip");
             return chip && chip->text() == "1 present";
         }},
        {"EventSavedIntoAMonthViewedBeforeShowsThere",
         [](ReloadsFixture &f) {
             f.open("/calendar", "calendarScreen");
             ASSERT_TRUE(settles([&] { return f.calendarSettled(); }));
             // Only its year and month are used, so a shortened day does no harm: a month after 31
             // January is 28 or 29 February.
             const QDate next = QDate::currentDate().addMonths(1);
             f.pageTo(next);
             // The 15th exists in every month, so the date built from the next month's year and
             // month is valid.
             f.calendar()->chooseDay(QDate(next.year(), next.month(), 15));
             ASSERT_TRUE(settles([&] { return f.calendarSettled(); }));
             // Leaves the next month loaded but out of view. The event goes into that month, which
             // would show its old, empty data if it were not read again.
             f.pageTo(QDate::currentDate());
             ASSERT_TRUE(settles([&] { return f.calendarSettled(); }));
         },
         [](ReloadsFixture &f) {
             // The form starts on the chosen day, in the month viewed before.
             f.click("calendarAddEvent");
             ASSERT_TRUE(f.waitForModal("eventTitleField"));
             QTest::keyClicks(f.inModal<QLineEdit>("eventTitleField"), "Sports day");
             f.clickInModal("eventSaveButton");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // Makes sure that one event was stored, so that a failure afterwards is about the
             // reload and not about the save.
             ASSERT_EQ(f.count("calendar_events?select=id&school_id=eq." + f.school.schoolId), 1);
             // Returns to the month of the event; its page was read before and has to be read
             // again.
             f.pageTo(QDate::currentDate().addMonths(1));
         },
         [](ReloadsFixture &f) { return f.window.findChildren<EventTile *>().size() == 1; }},
        {"IncidentReportedShowsInTheDashboard",
         [](ReloadsFixture &f) {
             f.childId = f.child(std::nullopt, "Mia");
             f.open("/home", "dashboardScreen");
             ASSERT_TRUE(settles([&] {
                 // The card is looked up first, as get() on a missing one would not do for a
                 // condition that is tried many times.
                 return f.find<StatCard>("dashboardStatSlot2") && f.get<StatCard>("dashboardStatSlot2")->value() == "0";
             }));
         },
         [](ReloadsFixture &f) {
             // What the report form's "Submit Report" runs.
             IncidentSubmission report;
             // Only the fields that the row needs are filled in. The report belongs to the child
             // made above, in the school whose dashboard is open.
             report.childId = f.childId;
             report.severity = "minor";
             report.occurredAt = QDateTime::currentDateTime();
             report.description = "Fell off the swing";
             report.actionTaken = "Ice pack";
             // Given the app's own container, since the reload has to reach the providers that
             // this dashboard watches.
             const SubmissionOutcome outcome = runTask(submitIncident(&f.scope.container(), report));
             // Any other outcome stops the row here, before it can be taken for a dashboard that
             // was not refreshed.
             ASSERT_EQ(outcome.result, SubmissionOutcome::Result::Saved);
         },
         [](ReloadsFixture &f) { return f.get<StatCard>("dashboardStatSlot2")->value() == "1"; }},
        {"ThreadReadLowersTheDashboardsUnreadFigure",
         [](ReloadsFixture &f) {
             // The message has to come from someone other than the signed-in administrator to
             // count as unread for them.
             const TestUser parent = signUpUser("parent");
             grantRole(parent, f.school.schoolId, "parent");
             f.line = addThread(f.school.schoolId, std::nullopt, "Outing", "2026-01-01T08:00:00Z");
             addMessage(f.line, parent.id, "Who packs the lunch?", "2026-01-01T09:00:00Z");
             // With messages switched on, the home screen shows the unread figure.
             serviceRequest("PATCH", "/rest/v1/schools?id=eq." + f.school.schoolId,
                            R"({"settings":{"modules":{"messages":true}}})", {{"Content-Type", "application/json"}});
             // The settings were changed through the service, which the app does not notice, so
             // the held modules are dropped by hand before the dashboard opens.
             f.scope.container().invalidate(schoolModulesProvider);
             f.open("/home", "dashboardScreen");
             // Read after the message, whatever read the figure before.
             f.scope.container().invalidate(dashboardUnreadProvider);
             // Waits for exactly 1, the single message; the write then has to bring the figure
             // down to 0.
             ASSERT_TRUE(settles([&] {
                 return f.find<StatCard>("dashboardStatSlot1") && f.get<StatCard>("dashboardStatSlot1")->value() == "1";
             }));
         },
         [](ReloadsFixture &f) {
             // Opening the thread is the write: there is nothing to press, the screen marks the
             // messages as read.
             f.over("/messages/thread/" + f.line);
             // Waits until the message's read_at is set in the backend; leaving earlier could end
             // the screen before its write is done.
             ASSERT_TRUE(
                 settles([&] { return !serviceSelect("messages?thread_id=eq." + f.line).at(0)["read_at"].isNull(); }));
             f.back("/home");
         },
         [](ReloadsFixture &f) { return f.get<StatCard>("dashboardStatSlot1")->value() == "0"; }},
        {"InvoiceCancelledLeavesTheOverdueList",
         [](ReloadsFixture &f) {
             // Three days past its due date, so the line is on the overdue list.
             f.line = f.dueLine(3);
             f.over("/billing/overdue");
             ASSERT_TRUE(settles([&] { return f.visible("overdueTile_" + f.line); }));
         },
         [](ReloadsFixture &f) {
             // Opens the line's own screen over the list, and the cancellation happens there.
             f.click("overdueTile_" + f.line);
             ASSERT_TRUE(settles([&] { return f.visible("invoiceCancel"); }));
             f.click("invoiceCancel");
             f.confirm();
             // The status in the backend is the proof that the line was cancelled, and it comes
             // before the return to the list.
             ASSERT_TRUE(
                 settles([&] { return f.row("fee_assignments", f.line).value("status").toString() == "cancelled"; }));
             f.back("/billing/overdue");
         },
         [](ReloadsFixture &f) { return !f.find("overdueTile_" + f.line) && f.visible("overdueEmpty"); }},
        {"PaymentRecordedShowsInTheFamilyTheHubAndTheOverdueList",
         [](ReloadsFixture &f) {
             f.line = f.dueLine(3);
             f.open("/billing", "billingHubScreen");
             // The line was written as by another device: the dashboard may have
             // read the summary before it, so pull as a user would.
             runTask(f.get<platform::ui::PullToRefresh>("billingHubPull")->refresh());
             ASSERT_TRUE(settles([&] { return f.shown("billingOutstandingValue") == formatRand(300); }));
             // Stacks three screens, the hub, the family and the overdue list, each with the 300
             // loaded. One payment has to refresh them all.
             f.over("/families/" + f.familyId);
             ASSERT_TRUE(settles([&] { return f.shown("familyOutstandingAmount").contains(formatRand(300)); }));
             f.over("/billing/overdue");
             ASSERT_TRUE(settles([&] { return f.visible("overdueTile_" + f.line); }));
         },
         [](ReloadsFixture &f) {
             f.click("overdueTile_" + f.line);
             ASSERT_TRUE(settles([&] { return f.visible("invoiceRecordPayment"); }));
             f.click("invoiceRecordPayment");
             ASSERT_TRUE(f.waitForModal("paymentSubmit"));
             // Pays the full 300, so nothing stays outstanding and the line leaves the list
             // altogether.
             f.inModal<QLineEdit>("paymentAmount")->setText("300");
             f.clickInModal("paymentSubmit");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // Exactly one payment for the line: a second one would mean that the form was sent
             // twice.
             ASSERT_EQ(f.count("payments?select=id&fee_assignment_id=eq." + f.line), 1);
             f.back("/billing/overdue");
         },
         [](ReloadsFixture &f) {
             // The overdue list is on top and checked as visible. The family and the hub are
             // hidden below it, so their labels are read with labelText, which does not ask
             // whether they are shown.
             return !f.find("overdueTile_" + f.line) && f.visible("overdueEmpty") &&
                 !f.labelText("familyOutstandingAmount").contains(formatRand(300)) &&
                 f.labelText("billingOutstandingValue") == formatRand(0);
         }},
        {"InvoicesGeneratedShowInTheInvoiceListAndTheHub",
         [](ReloadsFixture &f) {
             // One child and one template of 1500, so generating gives exactly one invoice.
             f.childId = f.child(std::nullopt, "Mia");
             serviceInsert("fee_templates",
                           {{"school_id", f.school.schoolId},
                            {"name", "Tuition"},
                            {"base_amount", 1500},
                            {"category", "tuition"}});
             f.open("/billing", "billingHubScreen");
             // Nothing is billed yet. The hub and the empty list of invoices both have to be
             // loaded before the next screen covers them.
             ASSERT_TRUE(settles([&] { return f.shown("billingOutstandingValue") == formatRand(0); }));
             f.over("/billing/invoices");
             ASSERT_TRUE(settles([&] { return f.visible("invoicesEmpty"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/billing/generate");
             // The button is pressed only when the template is listed and the button is enabled; a
             // run without the template would bill nothing.
             ASSERT_TRUE(settles([&] {
                 auto *button = f.find<QPushButton>("generateButton");
                 return f.shownWithPrefix("generateTemplate_") == 1 && button && button->isEnabled();
             }));
             f.click("generateButton");
             // Looked for in the whole window and not only in the top modal, as is the click after
             // it.
             ASSERT_TRUE(settles([&] { return f.visible("confirmAccept"); }));
             f.click("confirmAccept");
             // The result is shown when the run is over, so the list underneath may be checked
             // after this.
             ASSERT_TRUE(settles([&] { return f.visible("generateResult"); }));
             f.back("/billing/invoices");
         },
         [](ReloadsFixture &f) {
             // The list is on top and must show one tile; the hub lies below it, so its label is
             // read whether shown or not. One child times 1500 gives the 1500 outstanding.
             return f.shownWithPrefix("invoiceTile_") == 1 &&
                 f.labelText("billingOutstandingValue") == formatRand(1500);
         }},
        {"FeeTemplateSavedShowsInInvoiceGeneration",
         [](ReloadsFixture &f) {
             f.over("/billing/generate");
             // The note must be on screen first: it proves that the templates were read and that
             // there were none.
             ASSERT_TRUE(settles([&] { return f.visible("generateNoTemplates"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/billing/templates");
             ASSERT_TRUE(settles([&] { return f.visible("feeTemplatesAdd"); }));
             f.click("feeTemplatesAdd");
             ASSERT_TRUE(f.waitForModal("feeName"));
             // Typed key by key into the new and still empty form.
             QTest::keyClicks(f.inModal<QLineEdit>("feeName"), "Tuition");
             QTest::keyClicks(f.inModal<QLineEdit>("feeAmount"), "1500");
             f.clickInModal("feeSubmit");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             ASSERT_EQ(f.count("fee_templates?select=id&school_id=eq." + f.school.schoolId), 1);
             // Uncovers the generate screen, which was open all the time and has to list the new
             // template.
             f.back("/billing/generate");
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("generateTemplate_") == 1; }, "super_admin"},
        {"BillingSettingsSavedShowInInvoiceGeneration",
         [](ReloadsFixture &f) {
             f.over("/billing/generate");
             // With nothing saved for the school the due day is the 7th. The blank after the
             // number ends it, so that the whole day is compared.
             ASSERT_TRUE(settles([&] { return f.shown("generateDueDate").startsWith("Due date: 7 "); }));
         },
         [](ReloadsFixture &f) {
             f.over("/billing/settings");
             // Changes wait until the form has loaded its settings, since loading could still
             // overwrite a day chosen before.
             ASSERT_TRUE(settles([&] {
                 auto *screen = f.find<BillingSettingsScreen>("billingSettingsScreen");
                 return screen && screen->isLoaded();
             }));
             auto *dueDay = f.get<QComboBox>("billingDueDay");
             dueDay->setCurrentIndex(dueDay->findText("15"));
             // findText gives -1 for a missing entry, which leaves the box without a text; this
             // stops the row before such a choice is saved.
             ASSERT_EQ(dueDay->currentText(), "15");
             // Qt sends activated only for a choice made by the user and not for setCurrentIndex,
             // so the form has to be told by hand.
             emit dueDay->activated(dueDay->currentIndex());
             f.click("billingSaveSettings");
             ASSERT_TRUE(f.waitForMessage("Settings saved"));
             f.back("/billing/generate");
         },
         [](ReloadsFixture &f) { return f.shown("generateDueDate").startsWith("Due date: 15 "); }, "super_admin"},
        {"FamilyRenamedShowsInTheFamiliesAndInvoiceLists",
         [](ReloadsFixture &f) {
             // The line's family is the one renamed, so that its name stands on the card and on
             // both tiles.
             f.line = f.dueLine(3);
             f.open("/families", "familiesScreen");
             ASSERT_TRUE(settles([&] { return f.visible("familyCard_" + f.familyId); }));
             // Three screens are opened one over the other, and each must show the old name first;
             // one not yet loaded would read the new name by itself.
             f.over("/billing/invoices");
             ASSERT_TRUE(settles([&] { return f.textsIn("invoiceTile_" + f.line).contains("Smith Household"); }));
             f.over("/billing/overdue");
             ASSERT_TRUE(settles([&] { return f.textsIn("overdueTile_" + f.line).contains("Smith Household"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/families/" + f.familyId);
             ASSERT_TRUE(settles([&] { return f.visible("familyDetailEdit"); }));
             f.click("familyDetailEdit");
             ASSERT_TRUE(f.waitForModal("editFamilyName"));
             // Replaces the whole name, so the old "Household" can no longer be part of any text.
             f.inModal<QLineEdit>("editFamilyName")->setText("Smith Family");
             f.clickInModal("editFamilySave");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // The new name is in the row, so a list that still shows the old one has not been
             // read again.
             ASSERT_EQ(f.row("families", f.familyId).value("display_name").toString(), "Smith Family");
             f.back("/billing/overdue");
         },
         [](ReloadsFixture &f) {
             // Only the overdue list is on top. textsIn also reads the two screens hidden below
             // it, so all three are checked without going back to each.
             return f.textsIn("overdueTile_" + f.line).contains("Smith Family") &&
                 f.textsIn("invoiceTile_" + f.line).contains("Smith Family") &&
                 f.textsIn("familyCard_" + f.familyId).contains("Smith Family");
         }},
        {"ChildRenamedShowsOnItsInvoices",
         [](ReloadsFixture &f) {
             f.line = f.dueLine(3);
             f.over("/billing/invoices");
             // The child's name is part of the invoice's tile and must be there before the rename.
             ASSERT_TRUE(settles([&] { return f.textsIn("invoiceTile_" + f.line).contains("Ava"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/child/" + f.childId);
             // Changes the first name only; the surname stays as it was made.
             f.editChild([&] { f.inModal<QLineEdit>("editChildFirstName")->setText("Zoe"); });
             ASSERT_EQ(f.childRow(f.childId).value("first_name").toString(), "Zoe");
             f.back("/billing/invoices");
         },
         [](ReloadsFixture &f) { return f.textsIn("invoiceTile_" + f.line).contains("Zoe"); }},
        {"ParentAddedShowsInTheChildsFamilyTabAndTheFamilyCard",
         [](ReloadsFixture &f) {
             f.familyId = f.family("Botha Family");
             f.childId = f.child(f.familyId, "Mia");
             f.open("/families", "familiesScreen");
             ASSERT_TRUE(settles([&] { return f.visible("familyCard_" + f.familyId); }));
             // Keeps the card's text from before, so the row need not spell out how the card
             // mentions its parents; any difference counts.
             f.other = f.textsIn("familyCard_" + f.familyId);
             f.over("/child/" + f.childId);
             // The profile is opened over the list here, so only the tab is chosen; familyTab()
             // would open the profile by itself and not on top.
             f.showFamilyTab();
             ASSERT_TRUE(settles([&] { return f.visible("familyTabNoParents"); }));
         },
         [](ReloadsFixture &f) {
             f.over("/families/" + f.familyId);
             ASSERT_TRUE(settles([&] { return f.visible("familyAddParent"); }));
             f.click("familyAddParent");
             ASSERT_TRUE(f.waitForModal("parentFirstName"));
             QTest::keyClicks(f.inModal<QLineEdit>("parentFirstName"), "Anna");
             QTest::keyClicks(f.inModal<QLineEdit>("parentLastName"), "Botha");
             f.clickInModal("parentSubmit");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // One parent record in the family shows that the save went through before the screens
             // are checked.
             ASSERT_EQ(f.count("parent_records?select=id&family_id=eq." + f.familyId), 1);
             f.back("/child/" + f.childId);
         },
         [](ReloadsFixture &f) {
             // The tab belongs to the screen on top and is read as shown, while the family card
             // lies below it and is compared with the text kept earlier.
             return !f.visible("familyTabNoParents") && f.familyTabText().contains("Anna") &&
                 f.textsIn("familyCard_" + f.familyId) != f.other;
         }},
        {"ChildMovedShowsInBothClassCards",
         [](ReloadsFixture &f) {
             // The second class, empty at first. The child starts in the fixture's own class, so
             // both cards have to change.
             f.other = serviceInsert("classes",
                                     {{"school_id", f.school.schoolId}, {"name", "Owls"}, {"is_active", true}})
                           .value("id")
                           .toString();
             f.childId = f.child(std::nullopt, "Mia");
             f.open("/classes", "classListScreen");
             ASSERT_TRUE(settles([&] {
                 return f.textsIn("classCard_" + f.school.classId).contains("1 children") &&
                     f.textsIn("classCard_" + f.other).contains("0 children");
             }));
         },
         [](ReloadsFixture &f) {
             f.over("/child/" + f.childId);
             f.editChild([&] {
                 // The sheet fills its list of classes after it opens; choosing earlier would not
                 // find the second class.
                 ASSERT_TRUE(settles([&] {
                     auto *classes = f.inModal<QComboBox>("editChildClass");
                     return classes && classes->findData(f.other) >= 0;
                 }));
                 f.choose(f.inModal<QComboBox>("editChildClass"), f.other);
             });
             // Checks the stored class, as a choice that was not taken over would also leave the
             // counts as they were.
             ASSERT_EQ(f.childRow(f.childId).value("class_id").toString(), f.other);
             f.back("/classes");
         },
         [](ReloadsFixture &f) {
             // Both sides are checked: a reload of only the new class would leave the child
             // counted twice.
             return f.textsIn("classCard_" + f.school.classId).contains("0 children") &&
                 f.textsIn("classCard_" + f.other).contains("1 children");
         }},
        {"ClassDeletedLeavesTheClassList",
         [](ReloadsFixture &f) {
             // Deletes a class made for this purpose, so the school still has one and the list
             // does not become empty.
             f.other = serviceInsert("classes",
                                     {{"school_id", f.school.schoolId}, {"name", "Owls"}, {"is_active", true}})
                           .value("id")
                           .toString();
             f.open("/classes", "classListScreen");
             ASSERT_TRUE(settles([&] { return f.visible("classCard_" + f.other); }));
         },
         [](ReloadsFixture &f) {
             f.over("/admin/classes");
             auto *screen = f.get<ManageClassesScreen>("manageClassesScreen");
             ASSERT_TRUE(settles([&] { return screen->tiles()->keys().contains(f.other); }));
             // Sends the tile's own signal; the question that follows is answered as a user would.
             emit static_cast<ClassTile *>(screen->tiles()->row(f.other))->deleteRequested();
             f.confirm();
             // Counts only active rows, so it holds both when the row is gone and when it is
             // merely switched off.
             ASSERT_TRUE(settles([&] { return f.count("classes?select=id&is_active=eq.true&id=eq." + f.other) == 0; }));
             f.back("/classes");
         },
         [](ReloadsFixture &f) {
             // The remaining class must still be there, since a list that is empty or still
             // loading would also lack the deleted one.
             return !f.visible("classCard_" + f.other) && f.visible("classCard_" + f.school.classId);
         }},
        {"OperatingDayToggledShowsInTheDailyLog",
         [](ReloadsFixture &f) {
             f.childId = f.child(std::nullopt, "Mia");
             f.over("/daily-log/" + f.school.classId);
             // Whether today is a school day depends on the date of the run, so either state of
             // the screen will do as long as it has settled.
             ASSERT_TRUE(settles([&] {
                 return (f.visible("dailyLogClosed") || f.visible("dailyLogAllPresent")) &&
                     f.transport->inFlight() == 0;
             }));
             f.before = f.visible("dailyLogClosed") ? 1 : 0;
         },
         [](ReloadsFixture &f) {
             // Today's weekday: a school day becomes closed, a closed one open.
             const QString chip = QString("operatingDay_%1").arg(QDate::currentDate().dayOfWeek());
             // The chip is named after the day's number, which in Qt runs from 1 for Monday to 7
             // for Sunday.
             f.over("/admin/school-settings");
             ASSERT_TRUE(settles([&] { return f.visible(chip) && f.transport->inFlight() == 0; }));
             // The state is remembered and not assumed, so the same step works for closing a day
             // and for opening one.
             const bool on = f.get(chip)->property("on").toBool();
             f.get<QPushButton>(chip)->click();
             ASSERT_TRUE(settles([&] { return f.get(chip)->property("on").toBool() != on; }));
             // The chip changes before the settings are stored, so the requests have to be over
             // before the row goes back.
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             f.back("/daily-log/" + f.school.classId);
         },
         [](ReloadsFixture &f) { return f.visible("dailyLogClosed") != (f.before == 1); }},
        {"OwnBirthdaySavedShowsInTheCalendar",
         [](ReloadsFixture &f) {
             f.open("/calendar", "calendarScreen");
             ASSERT_TRUE(settles([&] { return f.calendarSettled(); }));
             // No birthday today to begin with, so a tile seen later can only come from the date
             // saved below.
             ASSERT_FALSE(f.find("birthdayTile"));
         },
         [](ReloadsFixture &f) {
             f.open("/profile", "profileScreen");
             // The button is enabled once the stored date has been read, so a press before that
             // would do nothing.
             ASSERT_TRUE(settles([&] {
                 auto *button = f.find<QToolButton>("profileBirthdayRowButton");
                 return button && button->isVisibleTo(&f.window) && button->isEnabled();
             }));
             f.get<QToolButton>("profileBirthdayRowButton")->click();
             ASSERT_TRUE(f.waitForModal("pickerOk"));
             // Born thirty years ago today.
             f.pickDate(QDate::currentDate().addYears(-30));
             // The message comes after the write, which is what the calendar has to hear about.
             ASSERT_TRUE(f.waitForMessage("Birthday saved"));
             f.router->go("/calendar");
             ASSERT_TRUE(f.waitFor("/calendar"));
             // The location changes first and the screen follows, so the day is chosen only when
             // the calendar can be seen.
             ASSERT_TRUE(settles([&] { return f.calendar() && f.calendar()->isVisible(); }));
             f.calendar()->chooseDay(QDate::currentDate());
         },
         [](ReloadsFixture &f) { return f.visible("birthdayTile"); }},
        {"StaffCodeMadeShowsInTheAuditLog",
         [](ReloadsFixture &f) {
             f.over("/admin/audit");
             // Some entries exist already, from setting up the school; the number is taken once
             // nothing is still loading.
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("auditTile_") > 0 && f.transport->inFlight() == 0; }));
             f.before = f.shownWithPrefix("auditTile_");
         },
         [](ReloadsFixture &f) {
             f.over("/admin/staff");
             ASSERT_TRUE(settles([&] { return f.visible("staffGenerateButton"); }));
             // The role is chosen by a real click on its chip, as the button makes a code for
             // whichever role is selected.
             QTest::mouseClick(f.get<platform::ui::ChoiceChips>("staffGenerateRoles")->chip("headmaster"),
                               Qt::LeftButton);
             f.click("staffGenerateButton");
             ASSERT_TRUE(f.waitForModal("staffCodeDialogCode"));
             // The dialog with the code is closed by hand; left open, it would lie over the audit
             // log.
             f.top()->dismiss();
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             // One code in the school: the press made it, and made it once.
             ASSERT_EQ(f.count("staff_invite_codes?select=id&school_id=eq." + f.school.schoolId), 1);
             f.back("/admin/audit");
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("auditTile_") > f.before; }},
        {"StaffCodeRevokedShowsInTheAuditLog",
         [](ReloadsFixture &f) {
             // Made before the log is opened, so the entry for making it is already in the number
             // kept and only the revocation can raise it.
             const QString code = f.staffCode("headmaster");
             f.other = serviceSelect("staff_invite_codes?code=eq." + code).at(0)["id"].toString();
             f.over("/admin/audit");
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("auditTile_") > 0 && f.transport->inFlight() == 0; }));
             f.before = f.shownWithPrefix("auditTile_");
         },
         [](ReloadsFixture &f) {
             f.over("/admin/staff");
             ASSERT_TRUE(settles([&] { return f.visible("inviteCodeCard_" + f.other); }));
             // Searched in the card of this code, as the button's name is the same for any card.
             auto *revoke = f.get("inviteCodeCard_" + f.other)->findChild<QWidget *>("inviteCodeRevoke");
             // Being visible is not enough: a button without a height has not been laid out yet,
             // and a click on its centre would miss it.
             ASSERT_TRUE(settles([&] { return revoke->isVisibleTo(&f.window) && revoke->height() > 0; }));
             QTest::mouseClick(revoke, Qt::LeftButton);
             f.confirm();
             // A revoked code is stored as used, so this flag tells that the revocation is done.
             ASSERT_TRUE(settles([&] { return f.row("staff_invite_codes", f.other).value("is_used").toBool(); }));
             f.back("/admin/audit");
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("auditTile_") > f.before; }},
        {"ParentCodeMadeShowsInTheAuditLog",
         [](ReloadsFixture &f) {
             f.childId = f.child(std::nullopt, "Mia");
             f.over("/admin/audit");
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("auditTile_") > 0 && f.transport->inFlight() == 0; }));
             f.before = f.shownWithPrefix("auditTile_");
         },
         [](ReloadsFixture &f) {
             f.over("/admin/invite-codes");
             // Set by the condition below and used after it. The screen owns the section, so the
             // pointer holds only while that screen is open.
             ParentCodeSection *section = nullptr;
             // Besides the section itself, the school's children have to be loaded, since the
             // child is chosen from them.
             ASSERT_TRUE(settles([&] {
                 auto *screen = f.find<InviteCodesScreen>("inviteCodesScreen");
                 section = screen ? screen->section() : nullptr;
                 return section && section->isVisible() &&
                     f.scope.container().read(schoolChildrenProvider(f.school.schoolId)).hasValue();
             }));
             // What picking the child in the list does.
             section->choose(f.childId);
             f.click("parentCodeGenerate");
             // A code in the section means that the request has been answered, so the log may be
             // checked.
             ASSERT_TRUE(settles([&] { return section->generatedCode().has_value(); }));
             f.back("/admin/audit");
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("auditTile_") > f.before; }},
        {"StaffCodeRedeemedOnThisDeviceShowsInTheStaffList",
         [](ReloadsFixture &f) {
             f.over("/admin/staff");
             f.staffTab();
             // The only tile is the administrator's own; the new member has to make it two.
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("staffTile_") == 1 && f.transport->inFlight() == 0; }));
         },
         [](ReloadsFixture &f) {
             // Made while the administrator is still signed in, as the request goes out with that
             // account's token.
             const QString code = f.staffCode("headmaster");
             // The administrator hands the device to the new member, who
             // signs up with the code (what "Create Account" runs), then back.
             auto auth = authNotifierProvider.notifier(f.scope.container());
             runTask(auth->signOut());
             ASSERT_TRUE(f.waitFor("/login"));
             runTask(auth->signUpWithInvite(
                 {uniqueName("joined") + "@school.test", "Thandi", code, "Dlamini", "Pass-word-1"}));
             // A failed sign-up would leave no user, and the steps after it would then only repeat
             // the old list.
             ASSERT_FALSE(auth->holdsNoUser());
             runTask(auth->signOut());
             runTask(auth->signInWithEmail(f.school.staff.email, f.school.staff.password));
             ASSERT_TRUE(f.waitFor("/home"));
             // The same container has served all three sign-ins, so the staff list held from
             // before must not be reused here.
             f.over("/admin/staff");
             f.staffTab();
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("staffTile_") == 2; }},
        {"RoleChangedShowsInTheAuditLog",
         [](ReloadsFixture &f) {
             const TestUser teacher = signUpUser("teacher");
             // Granted before the log is opened, so it is not the entry that the row looks for.
             grantRole(teacher, f.school.schoolId, "teacher", f.school.classId);
             f.other = f.roleRow(teacher.id);
             f.over("/admin/audit");
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("auditTile_") > 0; }));
             // Waits for the last request too, so that the number kept below is final and a late
             // entry is not taken for the new one.
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             f.before = f.shownWithPrefix("auditTile_");
         },
         [](ReloadsFixture &f) {
             f.over("/admin/staff");
             f.staffTab();
             ASSERT_TRUE(settles([&] { return f.visible("staffTile_" + f.other) && f.transport->inFlight() == 0; }));
             // The tile's signal opens the edit sheet, as tapping the tile would.
             emit f.get<StaffTile>("staffTile_" + f.other)->tapped();
             ASSERT_TRUE(f.waitForModal("staffEditSave"));
             // Searched by type alone, which gives the first set of chips in the sheet.
             QTest::mouseClick(f.top()->findChild<platform::ui::ChoiceChips *>()->chip("headmaster"), Qt::LeftButton);
             f.clickInModal("staffEditSave");
             ASSERT_TRUE(settles([&] { return f.top() == nullptr; }));
             f.back("/admin/audit");
         },
         [](ReloadsFixture &f) { return f.shownWithPrefix("auditTile_") > f.before; }},
        {"StaffJoinedElsewhereShowsAfterAPull",
         [](ReloadsFixture &f) {
             f.over("/admin/staff");
             f.staffTab();
             // One tile at first, the administrator's.
             ASSERT_TRUE(settles([&] { return f.shownWithPrefix("staffTile_") == 1; }));
         },
         [](ReloadsFixture &f) {
             // A teacher redeems a code on another device.
             const TestUser teacher = signUpUser("teacher");
             // Written through the service, so the app has no way to know of it; only the pull
             // below can bring it in.
             grantRole(teacher, f.school.schoolId, "teacher", f.school.classId);
             f.other = f.roleRow(teacher.id);
             // Runs the pull to its end, so the list has been read again when the check begins.
             runTask(f.get<platform::ui::PullToRefresh>("currentStaffPull")->refresh());
         },
         [](ReloadsFixture &f) { return f.visible("staffTile_" + f.other); }},
        {"FeeTemplatesUnreadOfflineAreReadOnReconnection",
         [](ReloadsFixture &f) {
             // Unreachable, the list answers the (empty) local copy.
             f.failNext("GET", "fee_templates");
             f.over("/billing/templates");
             // The planned failure has been used, so the screen did ask and got nothing from the
             // server.
             ASSERT_TRUE(settles([&] { return f.failuresLeft() == 0 && f.transport->inFlight() == 0; }));
         },
         [](ReloadsFixture &f) {
             // Added only after the failed read, so the tile can appear only through a second
             // read.
             serviceInsert("fee_templates",
                           {{"school_id", f.school.schoolId}, {"name", "Tuition"}, {"base_amount", 1500}});
             f.reconnect();
         },
         [](ReloadsFixture &f) { return f.window.findChildren<FeeTemplateTile *>().size() == 1; }},
        {"CalendarUnreadOfflineIsReadOnReconnection",
         [](ReloadsFixture &f) {
             const QString childId = f.child(std::nullopt, "Mia");
             // The log exists from the start, unlike in the other attendance row: what is missing
             // here is the read and not the write.
             serviceInsert("daily_logs",
                           {{"child_id", childId},
                            {"school_id", f.school.schoolId},
                            {"class_id", f.school.classId},
                            {"log_date", QDate::currentDate().toString(Qt::ISODate)},
                            {"is_present", true}});
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             // Every read of the logs fails until the reconnection, however
             // many the dashboard and the calendar make meanwhile.
             constexpr int kOffline = 1000;
             f.failNext("GET", "daily_logs", kOffline);
             f.open("/calendar", "calendarScreen");
             // Fewer failures left than were set means that at least one read was refused; the
             // calendar has then settled without the log.
             ASSERT_TRUE(settles([&] { return f.failuresLeft() < kOffline && f.calendarSettled(); }));
         },
         [](ReloadsFixture &f) {
             // Removes the failures that are left. They have to go before the connection returns,
             // or the reads it causes would be refused as well.
             f.transport->answer = nullptr;
             f.reconnect();
         },
         [](ReloadsFixture &f) {
             auto *chip = f.find<StatChip>("calendarPresentChip");
             return chip && chip->text() == "1 present";
         }},
        {"OverdueFiguresOnTheDashboardAreReadOnReconnection",
         [](ReloadsFixture &f) {
             f.open("/home", "dashboardScreen");
             ASSERT_TRUE(settles([&] {
                 // A value alone is not enough, since one can be held while a new read runs; the
                 // row waits until no read is left that could pick up the line by itself.
                 const auto summary = f.scope.container().read(billingSummaryProvider);
                 return summary.hasValue() && !summary.isLoading() && f.transport->inFlight() == 0;
             }));
             // No line is overdue yet, so the alert is absent.
             ASSERT_FALSE(f.visible("overdueAlert"));
         },
         [](ReloadsFixture &f) {
             // Billed on another device while this one was offline.
             f.line = f.dueLine(3);
             f.reconnect();
         },
         [](ReloadsFixture &f) { return f.visible("overdueAlert"); }},
        {"PhotosUploadedElsewhereShowOnReconnection",
         [](ReloadsFixture &f) {
             f.open("/gallery", "photoGalleryScreen");
             ASSERT_TRUE(settles([&] {
                 // As with the summary above, both a value and the end of loading are needed, so
                 // that the upload is not caught by the first read.
                 const auto photos = f.scope.container().read(schoolPhotosProvider);
                 return photos.hasValue() && !photos.isLoading() && f.transport->inFlight() == 0;
             }));
             ASSERT_TRUE(f.get<PhotoGalleryScreen>("photoGalleryScreen")->tiles().isEmpty());
         },
         [](ReloadsFixture &f) {
             // Another device uploads while this one is offline.
             AppTestScope elsewhere;
             signIn(elsewhere, f.school.staff);
             // The picture is drawn small, 60 by 40, and uploaded for the same school, whose
             // gallery is open here.
             const auto id = runTask(elsewhere.container()
                                         .read(photoRepositoryProvider)
                                         ->uploadPhotoBytes(samples::photoJpeg(samples::photoLikeImage(60, 40)),
                                                            std::nullopt, {}, std::nullopt, "jpg", false,
                                                            f.school.schoolId));
             // Without an id the upload did not succeed, and the gallery would rightly stay empty.
             ASSERT_TRUE(id.has_value());
             f.reconnect();
         },
         [](ReloadsFixture &f) { return f.get<PhotoGalleryScreen>("photoGalleryScreen")->tiles().size() == 1; }},
        {"OverdueListUnreadOfflineIsReadOnReconnection",
         [](ReloadsFixture &f) {
             // Earlier reads have to be over, so that the failure set next is used by the overdue
             // list and not by them.
             ASSERT_TRUE(settles([&] { return f.transport->inFlight() == 0; }));
             f.failNext("GET", "fees");
             f.over("/billing/overdue");
             // The list has met its failure and has come to rest, so it now waits for the
             // connection.
             ASSERT_TRUE(settles([&] { return f.failuresLeft() == 0 && f.transport->inFlight() == 0; }));
         },
         [](ReloadsFixture &f) {
             // The line is written only now, so the tile tells that the list was read after the
             // reconnection.
             f.line = f.dueLine(3);
             f.reconnect();
         },
         [](ReloadsFixture &f) { return f.visible("overdueTile_" + f.line); }},
    };
}

// GoogleTest finds this by the type of its argument and prints the row's name in its messages;
// without it a row would appear as raw bytes.
void PrintTo(const ReloadCase &c, std::ostream *out)
{
    *out << c.name;
}

// Empty, as the fixture is built in the test's body, where the row's role is known.
class WriteReloads : public testing::TestWithParam<ReloadCase> { };

// Runs one row: open the screens, make sure that the change is not there yet, write, then wait
// until it is. The fixture is new for each row, with the row's role.
TEST_P(WriteReloads, ScreensOpenBeforeTheWriteShowItAfter)
{
    const ReloadCase &c = GetParam();
    ReloadsFixture f(c.role);
    c.open(f);
    // The steps use ASSERT inside functions of their own, which ends only that function. Without
    // this check the test would go on after a step that broke off.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // If the data were there already, the final check would pass without any reload, so such a row
    // proves nothing and fails here.
    ASSERT_FALSE(c.shows(f)) << "shown before the write";
    c.write(f);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // Tried for up to thirty seconds, because the reload runs after the write and the screens
    // redraw after that.
    EXPECT_TRUE(settles([&] { return c.shows(f); }));
}

// Makes one test per row and names it after the row in place of a number, so that a single row can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(EveryWrite, WriteReloads, testing::ValuesIn(reloadCases()),
                         [](const testing::TestParamInfo<ReloadCase> &row) { return std::string(row.param.name); });

} // namespace
