// The daily log screen's rules that need no backend: closed days, the
// summary counts, the children's order, the route's extra, the view-only rows
// and day steps across daylight saving.
#include "app/features/daily_log/daily_log_header.h"
#include "app/features/daily_log/daily_log_screen.h"
#include "app/features/daily_log/view_only_log_sheet.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/support/app_test_scope.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Here the id also makes the child's id, so logs with different ids belong to different children.
// An empty id gives a log that was not stored.
DailyLog logOf(const QString &id, bool present, std::optional<MealStatus> breakfast = std::nullopt,
               std::optional<MealStatus> lunch = std::nullopt)
{
    DailyLog::Fields f;
    f.id = id;
    f.childId = QStringLiteral("child-") + id;
    f.schoolId = QStringLiteral("school");
    f.logDate = QDate::currentDate();
    f.isPresent = present;
    f.breakfastStatus = breakfast;
    f.lunchStatus = lunch;
    return DailyLog(f);
}

// A school open on all seven days, so that a weekend date can be a school day.
SchoolModules allWeek()
{
    return SchoolModules::fromSettings(QJsonDocument::fromJson(R"({"operating_days":[1,2,3,4,5,6,7]})").object());
}

} // namespace

// Runs the day rule on fixed dates with both inputs either loaded or still missing.
TEST(DailyLogScreen, ClosedDaysGoByTheSchoolDayAndTheWeekdayAlone)
{
    using Kind = DailyLogDayKind;
    // The first of June 2026 is a Monday, so the sixth and seventh are that week's Saturday and
    // Sunday.
    const QDate monday(2026, 6, 1), saturday(2026, 6, 6), sunday(2026, 6, 7);
    const QSet<QString> mondayOff{dayKey(monday)}, saturdayOff{dayKey(saturday)};
    // Days count from Monday as 1, so 2 and 3 are Tuesday and Wednesday, and the Monday used below
    // is a day without school.
    const auto weekdaysOnly = SchoolModules::fromSettings(
        QJsonDocument::fromJson(R"({"operating_days":[2,3]})").object());
    struct Case {
        const char *what;
        QDate date;
        std::optional<SchoolModules> modules; // none: still loading
        // None means the holidays are still loading; an empty set means they are loaded and there
        // are none.
        std::optional<QSet<QString>> holidays;
        Kind expected;
    };
    // A Saturday or Sunday without school is a weekend whether the cause is a holiday or the
    // operating days, while a weekday without school is closed. Missing modules leave weekdays
    // open and weekends shut, and missing holidays count as none.
    const Case cases[] = {
        {"a weekday while modules load", monday, std::nullopt, std::nullopt, Kind::schoolDay},
        {"a Saturday while modules load", saturday, std::nullopt, std::nullopt, Kind::weekend},
        {"a Saturday of a seven-day school", saturday, allWeek(), QSet<QString>(), Kind::schoolDay},
        {"a Saturday holiday of a seven-day school", saturday, allWeek(), saturdayOff, Kind::weekend},
        {"a Monday holiday", monday, allWeek(), mondayOff, Kind::closed},
        {"a Monday the school does not operate", monday, weekdaysOnly, QSet<QString>(), Kind::closed},
        {"a Sunday of a school open Tuesday and Wednesday", sunday, weekdaysOnly, QSet<QString>(), Kind::weekend},
        {"holidays loading: a Monday holiday still counts", monday, allWeek(), std::nullopt, Kind::schoolDay},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dailyLogDayKind(c.date, c.modules, c.holidays), c.expected) << c.what;
}

TEST(DailyLogScreen, ChipsCountTheListsLogs)
{
    struct Case {
        const char *what;
        QList<DailyLog> logs;
        // The three numbers are present, absent and complete, in that order.
        DailyLogCounts expected;
    };
    // Complete is counted within present: one present log with both meals gives {1, 0, 1}, so the
    // numbers need not add up to the number of logs. Of the two absent logs in the second case the
    // one with an empty id is skipped, which leaves 1.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"absent without a stored id is not counted", {logOf("", false), logOf("a", false)}, {0, 1, 0}},
        {"present with breakfast only", {logOf("a", true, MealStatus::ateWell)}, {1, 0, 0}},
        {"present with both meals", {logOf("a", true, MealStatus::ateNone, MealStatus::ateSome)}, {1, 0, 1}},
        {"absent with both meals is not complete",
         {logOf("a", false, MealStatus::ateWell, MealStatus::ateWell)},
         {0, 1, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countLogs(c.logs), c.expected) << c.what;
}

TEST(DailyLogScreen, ChildrenInCodeUnitOrderOfLowerCasedNames)
{
    const auto childOf = [](const QString &first, const QString &last) {
        Child::Fields f;
        f.id = first + last;
        f.firstName = first;
        f.lastName = last;
        return Child(f);
    };
    const auto names = [](const QList<Child> &children) {
        QStringList out;
        for (const Child &child : children)
            out << child.fullName();
        return out;
    };
    // Compared in lower case the "c" of "crumble" comes before the "p" of "pie". Compared as
    // written, both names with a capital would come before "apple Crumble".
    QList<Child> children{childOf("Banana", "Split"), childOf("apple", "Crumble"), childOf("Apple", "Pie")};
    sortChildren(children);
    EXPECT_EQ(names(children), QStringList({"apple Crumble", "Apple Pie", "Banana Split"}));
    // "é" sorts after every ASCII letter by code unit.
    QList<Child> cafes{childOf("Café", "Art"), childOf("Cafe", "Bean")};
    // The names already differ at their fourth letter, "e" (U+0065) against "é" (U+00E9), so the
    // last names, which would give the other order, are not reached.
    sortChildren(cafes);
    EXPECT_EQ(names(cafes), QStringList({"Cafe Bean", "Café Art"}));
}

TEST(DailyLogScreen, RouteExtraGivesTheDateAndTheChild)
{
    const QDateTime day(QDate(2026, 3, 2), QTime(9, 30));
    struct Case {
        const char *what;
        platform::router::Extra extra;
        std::optional<QDateTime> date;
        std::optional<QString> childId;
    };
    // The date has to be a QDateTime and the child a QString. An entry of another type counts as
    // missing and is neither converted nor an error: the text "2026-03-02", the number 7 and a
    // bare QDate all give nothing.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"a date", day, day, std::nullopt},
        {"a map with both", QVariantMap{{"date", day}, {"childId", QStringLiteral("c1")}}, day, QStringLiteral("c1")},
        {"the child profile's map", QVariantMap{{"childId", QStringLiteral("c1")}}, std::nullopt, QStringLiteral("c1")},
        {"wrongly typed entries", QVariantMap{{"date", QStringLiteral("2026-03-02")}, {"childId", 7}}, std::nullopt,
         std::nullopt},
        {"a text", QStringLiteral("c1"), std::nullopt, std::nullopt},
        {"a date without time", QDate(2026, 3, 2), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const DailyLogTarget target = dailyLogTarget(c.extra);
        EXPECT_EQ(target.date, c.date) << c.what;
        EXPECT_EQ(target.childId, c.childId) << c.what;
    }
}

TEST(DailyLogScreen, ViewOnlyRowsInAfrikaans)
{
    QWidget window;
    AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("af")));
    DailyLog::Fields f;
    f.id = QStringLiteral("log");
    f.childId = QStringLiteral("c1");
    f.isPresent = true;
    f.arrivalMood = ArrivalMood::happy;
    f.dayMood = ArrivalMood::upset; // not shown
    // Lunch and the other meals are left unset, and the expected rows hold no line for them.
    f.breakfastStatus = MealStatus::ateWell;
    f.afternoonSnackStatus = MealStatus::ateNone;
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    f.nappyEntries = {NappyEntry("n1", noon, NappyType::wet, std::nullopt),
                      NappyEntry("n2", noon, NappyType::dry, std::nullopt)};
    f.sleepEntries = {SleepEntry("s1", noon, std::nullopt, std::nullopt)};
    f.sunscreenApplied = true;
    f.teacherNote = QStringLiteral("Het lekker geverf");
    f.absenceReason = QStringLiteral("not shown");
    // The lists are compared position by position, so the order of the rows is checked too.
    // Nappies and sleep appear as counts: two entries give "2 inskrywings", one gives "1 sessies".
    const QList<QPair<QString, QString>> expected{
        {"Bywoning", "Teenwoordig"},
        {"Gemoed", "😊 Gelukkig"},
        {"Ontbyt", "Goed geëet"},
        {"Namiddagversnapering", "Nie geëet"},
        {"Doek verwisselings", "2 inskrywings"},
        {"Slaap", "1 sessies"},
        {"Sonskerm", "Aangewend"},
        {"Juffrou-notas", "Het lekker geverf"},
    };
    EXPECT_EQ(viewOnlyRows(&window, DailyLog(f)), expected);

    // An absent child's rows end after attendance; even the reason set here is left out.
    DailyLog::Fields absent;
    absent.id = QStringLiteral("log");
    absent.isPresent = false;
    absent.absenceReason = QStringLiteral("Griep");
    EXPECT_EQ(viewOnlyRows(&window, DailyLog(absent)), (QList<QPair<QString, QString>>{{"Bywoning", "Afwesig"}}));
}

TEST(DailyLogScreen, DayStepsMoveOneCalendarDayAcrossDaylightSaving)
{
    // qgetenv gives an empty value for an unset variable as well as an empty one, and the end of
    // the test unsets the variable in both cases.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed variable; without it local times could still follow the
    // old zone.
    tzset();
    {
        // Nothing listens: the screen shows its error page, the steps still run.
        AppTestScope::Options options;
        options.url = unreachableUrl();
        AppTestScope scope(options);
        // In Berlin the clocks change on 29 March and 25 October 2026, so the first step back
        // lands on a day of 23 or 25 hours. Taking 24 hours from midnight on 30 March would give
        // 23:00 on the 28th, and from 26 October 01:00 on the 25th.
        for (const QDate start : {QDate(2026, 3, 30), QDate(2026, 10, 26)}) {
            DailyLogScreen screen(scope.container(), QStringLiteral("class"), QDateTime(start, QTime(0, 0)));
            auto *prev = screen.findChild<QPushButton *>(QStringLiteral("dailyLogPrevDay"));
            auto *next = screen.findChild<QPushButton *>(QStringLiteral("dailyLogNextDay"));
            for (int step = 1; step <= 3; ++step) {
                prev->click();
                EXPECT_EQ(screen.selectedDate(), QDateTime(start.addDays(-step), QTime(0, 0))) << step;
            }
            // Walks forward through the same days, ending at step 0, the day the screen was opened
            // on.
            for (int step = 2; step >= 0; --step) {
                next->click();
                EXPECT_EQ(screen.selectedDate(), QDateTime(start.addDays(-step), QTime(0, 0))) << step;
            }
        }
    }
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // Puts the old zone into effect again for the tests that run after this one in the same
    // process.
    tzset();
}
