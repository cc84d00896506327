// The calendar screen against the stand-in: who sees the class chips, the add
// button and the event menus; markers and the day's list; deleting an event;
// the way to a day's log.
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/classes/classes_providers.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/month_calendar.h"
#include "tests/app/features/calendar/calendar_fixture.h"

#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Returns the whole inserted row, from which callers take the id. With no colour given the column
// is written as null; a test that looks for a particular marker passes its own.
QJsonObject addEvent(const QString &schoolId, const QString &title, QDate start, QDate end, bool yearly = false,
                     const QJsonValue &color = QJsonValue())
{
    return serviceInsert(QStringLiteral("calendar_events"),
                         {{"school_id", schoolId},
                          {"title", title},
                          {"start_date", start.toString(Qt::ISODate)},
                          {"end_date", end.toString(Qt::ISODate)},
                          {"event_type", "market_day"},
                          {"color", color},
                          {"is_yearly", yearly}});
}

// Searches the window anew on each call, and hidden tiles count as well. Tests call it again after
// a change to the list instead of holding on to tile pointers.
QList<EventTile *> tiles(const AppScreenFixture &f)
{
    return f.window.findChildren<EventTile *>();
}

CalendarScreen *screen(const AppScreenFixture &f)
{
    return f.get<CalendarScreen>("calendarScreen");
}

} // namespace

TEST(CalendarScreen, RolesDecideTheChipsTheAddButtonAndTheMenus)
{
    // The class picker goes to admin and headmaster, while adding and editing events goes to admin
    // alone. The teacher appears twice, without and with a class of their own, because that
    // decides which class is selected.
    const struct {
        const char *role;
        bool classBound;
        bool picker;
        bool administrator;
    } cases[] = {
        {"admin", false, true, true},
        {"headmaster", false, true, false},
        {"teacher", false, false, false},
        {"teacher", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.classBound ? " of the second class" : ""));
        // Every case makes its own school, so the counts of one tile and two classes cannot be
        // disturbed by an earlier case.
        const QString schoolId = createSchool();
        // Listed by name, descending: the staff member's own class comes second.
        const QString first = createClass(schoolId, QStringLiteral("B ") + uniqueName(QStringLiteral("Class")));
        const QString second = createClass(schoolId, QStringLiteral("A ") + uniqueName(QStringLiteral("Class")));
        const TestUser staff = signUpUser(QString::fromLatin1(c.role));
        grantRole(staff, schoolId, QString::fromLatin1(c.role), c.classBound ? second : QString());
        // The event lies on today, the day whose tiles are looked for, and is yearly so that the
        // check of the yearly mark below has something to show.
        addEvent(schoolId, "Fair", QDate::currentDate(), QDate::currentDate(), true);

        AppScreenFixture f;
        runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(staff.email, staff.password));
        f.waitFor("/home");
        f.router->go("/calendar");
        f.waitFor("/calendar");
        // The selected class and the events are both awaited, since either may still be loading
        // once the route is reached. The optional is dereferenced further down and must hold a
        // value by then.
        ASSERT_TRUE(waitUntil([&] { return screen(f)->selectedClassId().has_value() && tiles(f).size() == 1; }));
        const QList<SchoolClass> classes = runTask(f.scope.container().future(schoolClassesProvider));
        ASSERT_EQ(classes.size(), 2);
        // A teacher bound to a class must get the second one. The others start on the first of the
        // list, so a screen that ignored the binding would fail this case.
        const QString expected = c.classBound ? second : classes.first().id();
        // Confirms the order that the case depends on: if the bound class were listed first, the
        // default choice would pass for the right one.
        EXPECT_EQ(classes.first().id(), first);
        EXPECT_EQ(*screen(f)->selectedClassId(), expected);
        // isVisibleTo asks whether the widget would show if the window did, so the result does not
        // depend on the window being on screen.
        EXPECT_EQ(f.get("calendarClassChips")->isVisibleTo(&f.window), c.picker);
        EXPECT_EQ(f.get("calendarAddEvent")->isVisibleTo(&f.window), c.administrator);
        EXPECT_EQ(tiles(f).first()->menuButton() != nullptr, c.administrator);
        // The tile has either the menu or the yearly mark: an administrator gets the menu, and for
        // the other roles the mark of this yearly event appears.
        EXPECT_EQ(tiles(f).first()->findChild<QWidget *>("eventTileYearly") != nullptr, !c.administrator);
        if (c.picker) {
            auto *chips = f.get<platform::ui::ChoiceChips>("calendarClassChips");
            QTest::mouseClick(chips->chip(classes.last().id()), Qt::LeftButton);
            // Read directly after the click with no wait, so the screen has to change its
            // selection at once, before any data for the new class arrives.
            EXPECT_EQ(*screen(f)->selectedClassId(), classes.last().id());
        }
    }
}

TEST(CalendarScreen, MarkersDayListDeletionAndTheDailyLog)
{
    const QDate today = QDate::currentDate();
    // Concert should run over two days but stay in the month in view. On the 10th it starts on the
    // 9th; on the 1st it starts the same day, as the day before belongs to another month.
    const QDate earlier = today.day() > 1 ? today.addDays(-1) : today;
    QString kept;
    QString gone;
    // The callback runs inside the fixture's constructor, before the sign-in, so the rows exist
    // when the screen first loads. It fills kept and gone by reference, which is why both are
    // declared first.
    SignedInFixture f(QStringLiteral("admin"), false, QStringLiteral("/calendar"), [&](const StaffSchool &school) {
        const QString sid = school.schoolId;
        kept = addEvent(sid, "Market", today, today, false, "#123456").value("id").toString();
        gone = addEvent(sid, "Concert", earlier, today).value("id").toString();
        // Three logs with the child present and one absent, which are the figures the two chips
        // must show.
        for (const bool present : {true, true, true, false}) {
            const QString child = addChild(sid, school.classId, std::nullopt, "Kid", "2021-01-01");
            serviceInsert(QStringLiteral("daily_logs"),
                          {{"child_id", child},
                           {"school_id", sid},
                           {"class_id", school.classId},
                           {"log_date", today.toString(Qt::ISODate)},
                           {"is_present", present}});
        }
        // The birth date is counted from the first of the month because today's day number might
        // not exist in that earlier year. For 10 June 2026 it is 1 June 2022 plus 9 days, and Ava
        // turns 4.
        addChild(sid, school.classId, std::nullopt, "Ava",
                 QDate(today.year() - 4, today.month(), 1).addDays(today.day() - 1).toString(Qt::ISODate));
    });
    ASSERT_TRUE(waitUntil([&] { return tiles(f).size() == 2 && f.find("calendarPresentChip"); }));
    EXPECT_EQ(f.get<StatChip>("calendarPresentChip")->text(), QStringLiteral("3 present"));
    EXPECT_EQ(f.get<StatChip>("calendarAbsentChip")->text(), "1 absent");
    // The birthdays are read apart from the events and the day's figures.
    ASSERT_TRUE(waitUntil([&] { return f.window.findChildren<BirthdayTile *>().size() == 1; }));
    const QList<BirthdayTile *> birthdays = f.window.findChildren<BirthdayTile *>();
    EXPECT_EQ(birthdays.first()->text(), QStringLiteral("Ava’s Birthday – turns 4"));
    const QList<QColor> markers = screen(f)->monthView()->markers(today);
    // Four markers: one for the four logs together, two for the events and one for the birthday.
    // The log must come first and the birthday last; for Market only the presence of its own
    // colour is checked, not its place.
    ASSERT_EQ(markers.size(), 4);
    EXPECT_EQ(markers[0], QColor(0xFF9DC49C));
    EXPECT_EQ(markers[3], QColor(0xFFFFB300));
    EXPECT_TRUE(markers.contains(QColor(0x12, 0x34, 0x56)));

    // Deleting asks first; "Cancel" keeps the event.
    EventTile *concert = tiles(f)[0]->calendarEvent().id() == gone ? tiles(f)[0] : tiles(f)[1];
    // The signal is sent directly to test the question on its own; the second round goes through
    // the tile's menu.
    emit concert->deleteRequested(concert->calendarEvent());
    ASSERT_TRUE(waitUntil([&] { return f.inModal("confirmCancel") != nullptr; }));
    EXPECT_EQ(f.inModal<QLabel>("dialogMessage")->text(), "Remove \"Concert\" from the calendar?");
    QTest::mouseClick(f.inModal("confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    // Looks in the backend and not at the tiles, since a tile could still be there after its row
    // was gone.
    EXPECT_EQ(serviceSelect("calendar_events?id=eq." + gone).size(), 1);

    // The tile is looked up again by event id, because neither the order of the tiles nor the
    // earlier pointer is relied on after the dialog.
    concert = tiles(f)[0]->calendarEvent().id() == gone ? tiles(f)[0] : tiles(f)[1];
    QAction *remove = nullptr;
    // The action is found by its data and not its label, so a change of wording does not break the
    // test.
    for (QAction *action : concert->menuButton()->menu()->actions())
        if (action->data() == QStringLiteral("delete"))
            remove = action;
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_TRUE(waitUntil([&] { return f.inModal("confirmAccept") != nullptr; }));
    QTest::mouseClick(f.inModal("confirmAccept"), Qt::LeftButton);
    // Waits for the attendance chip as well as the single tile, so that the day's figures are on
    // screen before the log button is used.
    ASSERT_TRUE(waitUntil([&] { return tiles(f).size() == 1 && f.find("calendarPresentChip"); }));
    EXPECT_EQ(tiles(f).first()->calendarEvent().id(), kept);
    EXPECT_TRUE(serviceSelect("calendar_events?id=eq." + gone).isEmpty());

    f.click("calendarOpenDailyLog");
    f.waitFor("/daily-log/" + f.school.classId);
}

TEST(CalendarScreen, ADayWithoutALog)
{
    SignedInFixture f(QStringLiteral("admin"), false, QStringLiteral("/calendar"));
    ASSERT_TRUE(waitUntil([&] { return screen(f)->selectedClassId().has_value(); }));
    const QDate today = QDate::currentDate();
    // A weekday of this month before today, or today; and a weekday after it.
    QDate past = today;
    // Goes back from a weekend to the Friday before: Sunday 14 June 2026 becomes the 12th. It
    // stops at the 1st, so in a month that begins on a weekend the result can still be a weekend
    // day, and the checks below are then skipped.
    while (past.dayOfWeek() > 5 && past.day() > 1)
        past = past.addDays(-1);
    screen(f)->chooseDay(past);
    ASSERT_TRUE(waitUntil([&] { return !f.shown("emptyDayText").isEmpty(); }));
    if (past.dayOfWeek() <= 5) {
        EXPECT_EQ(f.shown("emptyDayText"), "No log recorded for this day.");
        f.click("emptyDayStartLog");
        f.waitFor("/daily-log/" + f.school.classId);
        // Going back must lead to the calendar again, so the day's log has to be opened on top of
        // it and not in its place.
        f.router->pop();
        f.waitFor("/calendar");
    }
    // 2 June 2029 is a Saturday and the 4th a Monday. Fixed dates give the weekend text and the
    // text for a coming weekday whatever day the test runs on.
    QDate saturday = QDate(2029, 6, 2);
    screen(f)->chooseDay(saturday);
    ASSERT_TRUE(waitUntil([&] { return f.shown("emptyDayText") == "Weekend 🎉"; }));
    screen(f)->chooseDay(QDate(2029, 6, 4));
    ASSERT_TRUE(waitUntil([&] { return f.shown("emptyDayText") == "No log yet for this date."; }));
    // A day still to come offers no way to start a log, unlike the past weekday above.
    EXPECT_EQ(f.find("emptyDayStartLog"), nullptr);
}
