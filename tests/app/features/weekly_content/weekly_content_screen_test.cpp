// The weekly planner against the stand-in: the week shown, what "Save Week"
// stores, its own refusal, a save outrun by week changes, the chip lists and
// the child of the week.
#include "app/data/repositories/weekly_content_repository.h"
#include "app/features/weekly_content/child_of_the_week_card.h"
#include "app/features/weekly_content/child_of_the_week_picker.h"
#include "app/features/weekly_content/chip_list_editor.h"
#include "app/features/weekly_content/weekly_content_editor.h"
#include "app/features/weekly_content/weekly_content_providers.h"
#include "app/features/weekly_content/weekly_content_screen.h"
#include "tests/app/features/calendar/calendar_fixture.h"
#include "tests/app/features/weekly_content/gated_transport.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Opens the planner of the school's class and waits until its week is shown. The base is fully
// constructed before the planner is pushed, so rows stored through before are there for the
// planner's first read.
struct PlannerFixture : SignedInFixture {
    explicit PlannerFixture(const std::function<void(const StaffSchool &)> &before = {},
                            AppTestScope::Options options = {})
        : SignedInFixture(QStringLiteral("teacher"), true, QStringLiteral("/home"), before, std::move(options))
    {
        router->push("/weekly-content/" + school.classId);
        waitFor("/weekly-content/" + school.classId);
        EXPECT_TRUE(waitUntil([&] { return loaded(); }));
    }
    WeeklyContentScreen *screen() const { return get<WeeklyContentScreen>("weeklyContentScreen"); }
    // Takes a visible save button as the sign that a week is shown. isVisibleTo asks about the
    // button relative to the window, so the window's own visibility does not matter.
    bool loaded() const { return find("weeklySaveButton") && find("weeklySaveButton")->isVisibleTo(&window); }
    // Reads the stored row past the planner and its state. A week without a row gives an empty
    // object, whose values read as empty strings.
    QJsonObject row(const QDate &monday) const
    {
        const QJsonArray rows = serviceSelect("weekly_content?class_id=eq." + school.classId + "&week_start=eq." +
                                              monday.toString(Qt::ISODate));
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    void saveWeek() { click("weeklySaveButton"); }
};

// monday has to be the week's first day, since a week is looked up by an exact week_start.
void storePlan(const StaffSchool &school, const QDate &monday, const QString &theme)
{
    serviceInsert(QStringLiteral("weekly_content"),
                  {{"class_id", school.classId},
                   {"school_id", school.schoolId},
                   {"week_start", monday.toString(Qt::ISODate)},
                   {"theme", theme},
                   {"created_by", school.staff.id}});
}

// The children differ in name alone, so a test can tell the order and the search apart by names.
// The returned id is what a plan refers to.
QString addNamedChild(const StaffSchool &school, const QString &first, const QString &last)
{
    return serviceInsert(QStringLiteral("children"),
                         {{"school_id", school.schoolId},
                          {"class_id", school.classId},
                          {"first_name", first},
                          {"last_name", last},
                          {"date_of_birth", "2021-01-01"},
                          {"is_active", true}})
        .value("id")
        .toString();
}

} // namespace

// Checks the date arithmetic on fixed days first and then through the screen, where the time zone
// could matter.
TEST(WeeklyContentScreen, WeeksRunMondayToFridayAndStepByCalendarDays)
{
    EXPECT_EQ(WeeklyContentRepository::weekStart(QDate(2025, 3, 16)), QDate(2025, 3, 10)) << "a Sunday";
    EXPECT_EQ(WeeklyContentRepository::weekStart(QDate(2025, 3, 10)), QDate(2025, 3, 10)) << "a Monday";
    EXPECT_EQ(WeeklyContentScreen::weekLabel(QDate(2025, 3, 10)), QStringLiteral("2025-03-10 – 2025-03-14"));
    // The label's end is four days after the Monday, here across the end of a month: 28 April
    // gives 2 May.
    EXPECT_EQ(WeeklyContentScreen::weekLabel(QDate(2025, 4, 28)), QStringLiteral("2025-04-28 – 2025-05-02"));

    PlannerFixture f;
    const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
    EXPECT_EQ(f.shown("weekLabel"), WeeklyContentScreen::weekLabel(monday));
    // Stepping over the clock changes of a zone with summer time still moves a whole week.
    const QByteArray zone = qgetenv("TZ");
    // Changing the variable is not enough for the C library, which takes up the new zone when
    // tzset is called; the same holds when the old one is put back.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Sixty weeks are 420 days, more than a year, so both clock changes are crossed on whatever
    // day the test runs.
    for (int i = 1; i <= 60; ++i) {
        f.screen()->changeWeek(1);
        ASSERT_EQ(f.screen()->weekStart(), monday.addDays(7 * i));
    }
    // qgetenv gives an empty value for an unset variable, so that case is put back by removing TZ
    // and not by setting it empty.
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    // One step back from week 60 has to land on week 59, 413 days after the starting Monday.
    f.click("weekPrevious");
    EXPECT_EQ(f.shown("weekLabel"), WeeklyContentScreen::weekLabel(monday.addDays(7 * 59)));
}

TEST(WeeklyContentScreen, SaveWeekStoresTrimmedTextsAndTypedItems)
{
    PlannerFixture f;
    const QDate monday = f.screen()->weekStart();
    // Three blanks are trimmed to nothing, which is then stored as an empty text.
    f.type("weeklyThemeField", "   ");
    f.type("weeklySongsField", "Twinkle");
    // Enter turns the typed text into an item and empties the field; the next two checks see to
    // both.
    QTest::keyClick(f.get<QLineEdit>("weeklySongsField"), Qt::Key_Return);
    EXPECT_EQ(f.get<ChipListEditor>("weeklySongs")->items(), QStringList{"Twinkle"});
    EXPECT_TRUE(f.get<QLineEdit>("weeklySongsField")->text().isEmpty());
    // Left in the field without Enter: saving has to add it as an item, trimmed, after "Twinkle".
    f.type("weeklySongsField", "  Row your boat ");
    f.saveWeek();
    EXPECT_TRUE(f.waitForMessage("Saved!"));
    const QJsonObject row = f.row(monday);
    // The default "absent" would come back for a null or missing theme, so this tells a stored
    // empty text from no text.
    EXPECT_EQ(row.value("theme").toString("absent"), "");
    EXPECT_EQ(row.value("songs").toArray(), (QJsonArray{"Twinkle", "Row your boat"}));
    EXPECT_EQ(row.value("school_id").toString(), f.school.schoolId);
    EXPECT_EQ(row.value("created_by").toString(), f.school.staff.id);
    // The editor shows what was stored, with the pending text now an item and no longer in the
    // field.
    EXPECT_EQ(f.get<ChipListEditor>("weeklySongs")->items(), (QStringList{"Twinkle", "Row your boat"}));
    EXPECT_TRUE(f.get<QLineEdit>("weeklySongsField")->text().isEmpty());
}

TEST(WeeklyContentScreen, AnExistingRowKeepsItsSchoolAndAuthor)
{
    const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
    // A user other than the signed-in teacher, so a save that put its own user into created_by
    // would be noticed. The sign-up comes before the fixture because the row stored during its
    // construction needs this id.
    const TestUser author = signUpUser(QStringLiteral("author"));
    PlannerFixture f([&](const StaffSchool &school) {
        serviceInsert(QStringLiteral("weekly_content"),
                      {{"class_id", school.classId},
                       {"school_id", school.schoolId},
                       {"week_start", monday.toString(Qt::ISODate)},
                       {"theme", "Sea"},
                       {"created_by", author.id}});
    });
    EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Sea");
    f.type("weeklyThemeField", "  Space ");
    f.saveWeek();
    EXPECT_TRUE(f.waitForMessage("Saved!"));
    const QJsonObject row = f.row(monday);
    EXPECT_EQ(row.value("theme").toString(), "Space");
    // The theme changes with the save while the author stays the one who first wrote the row.
    EXPECT_EQ(row.value("created_by").toString(), author.id);
    EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Space");
}

// Something on the way answers the save with a page of its own: the user is
// told in plain words, the page's text goes to the log.
TEST(WeeklyContentScreen, ASaveAnsweredByAPageIsToldInPlainWords)
{
    auto transport = std::make_shared<RewritingTransport>();
    transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Reads and other tables get no answer from here, so the planner can still load; a write
        // to weekly_content is answered with the page.
        if (request.method == "GET" || !request.url.path().endsWith(QStringLiteral("/rest/v1/weekly_content")))
            return std::nullopt;
        auto page = RewritingTransport::jsonResponse(403, "<html><h1>Access denied</h1>by the school's filter</html>");
        // Replaces the headers that jsonResponse gave, so that the answer is labelled as HTML like
        // a page from something in between.
        page.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html"))};
        return page;
    };
    AppTestScope::Options options;
    options.transport = transport;
    PlannerFixture f({}, std::move(options));
    // Started once the planner is loaded, so the count below covers the save and not what was
    // logged while opening.
    LogCapture log;
    f.saveWeek();
    EXPECT_TRUE(f.waitForMessage("Error: The server could not be reached. Check the connection and try again."));
    const QStringList told = log.linesStartingWith("[Connection] ");
    // One failed save makes one line. Asserted and not just expected, because first() below needs
    // a line to be there.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("Access denied")) << told.first().toStdString();
}

// Saving needs a school, from the week's existing plan or from the user's role; with neither, the
// screen has to refuse by itself.
TEST(WeeklyContentScreen, WithoutPlanOrRoleTheSaveIsRefused)
{
    AppScreenFixture f;
    const TestUser nobody = signUpUser(QStringLiteral("norole"));
    runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(nobody.email, nobody.password));
    // A user without a role is taken to the waiting page, so the planner is pushed as a screen
    // below and not reached by its route.
    f.waitFor("/waiting");
    platform::state::ProviderContainer *container = &f.scope.container();
    f.router->pushScreen([container]() -> QWidget * {
        // A well-formed id for which this test creates no class, so no stored plan can supply the
        // school.
        return new WeeklyContentScreen(*container, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    });
    ASSERT_TRUE(
        waitUntil([&] { return f.find("weeklySaveButton") && f.find("weeklySaveButton")->isVisibleTo(&f.window); }));
    f.click("weeklySaveButton");
    EXPECT_TRUE(f.waitForMessage("Error: Exception: Cannot save: no school context for current user"));
    EXPECT_EQ(f.message(), "Error: Exception: Cannot save: no school context for current user");
}

// A save pressed in one week and a change to the next week before it is
// answered, in every order of the answers: the next week shows its own plan,
// and saving it keeps that plan; the saved week keeps what was saved.
TEST(WeeklyContentScreen, ASaveOutrunByAWeekChangeStaysInItsWeek)
{
    struct Case {
        const char *name;
        bool whileAwaitingUser; // the week changes before the save is sent
        bool saveAnswersFirst;
    };
    // The two flags give four combinations: where the save stands when the week changes, and which
    // of the two held answers is let go first.
    const Case cases[] = {
        {"changed after the save was sent, its answer first", false, true},
        {"changed after the save was sent, the next week's read first", false, false},
        {"changed while the save awaits the user, its answer first", true, true},
        {"changed while the save awaits the user, the next week's read first", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto gated = std::make_shared<GatedTransport>();
        AppTestScope::Options options;
        options.transport = gated;
        const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
        const QDate next = monday.addDays(7);
        // The next week has a plan of its own, so text carried over from the saved week would show
        // up as "Farm" in place of "Sea".
        PlannerFixture f([&](const StaffSchool &school) { storePlan(school, next, "Sea"); }, std::move(options));
        ASSERT_EQ(f.screen()->weekStart(), monday);
        f.type("weeklyThemeField", "Farm");
        // Both gates are set after the fixture has loaded, so they catch the save and the read
        // that follow. Held after the answer, the save is already stored while the screen still
        // waits to hear of it.
        gated->hold("save", GatedTransport::Stage::AfterAnswer, GatedTransport::saveOfWeek());
        gated->hold("next", GatedTransport::Stage::AfterAnswer, GatedTransport::readOfWeek(next));
        if (c.whileAwaitingUser) {
            // The user is read anew, as after the session changed.
            gated->hold("user", GatedTransport::Stage::AfterAnswer, GatedTransport::readOfProfile());
            // Drops the user known so far, so the save has to wait for a new read of the profile.
            // The gate is set first, as it could otherwise miss that read.
            f.scope.container().invalidate(currentUserProvider);
        }
        f.saveWeek();
        // When the "user" gate holds, the save has been pressed but not sent; when the "save" gate
        // holds, the backend has answered it. The week changes at that point.
        ASSERT_TRUE(waitUntil([&] { return gated->holding(c.whileAwaitingUser ? "user" : "save"); }));
        f.click("weekNext");
        // The save goes out now, with the next week already on screen, and must still write to the
        // week it was pressed in.
        if (c.whileAwaitingUser)
            gated->release("user");
        // Both answers have to be waiting before either is let go, or the order would be left to
        // the network.
        ASSERT_TRUE(waitUntil([&] { return gated->holding("save") && gated->holding("next"); }));
        if (c.saveAnswersFirst) {
            gated->release("save");
            gated->release("next");
        } else {
            gated->release("next");
            // The next week has to be on screen before the save's answer arrives, which makes this
            // the case where the read comes first.
            ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
            gated->release("save");
        }
        ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
        EXPECT_EQ(f.shown("weekLabel"), WeeklyContentScreen::weekLabel(next));
        EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Sea");
        // The answer belongs to a week no longer shown, so it is not announced over the next one.
        EXPECT_NE(f.message(), "Saved!");
        EXPECT_EQ(f.row(monday).value("theme").toString(), "Farm");

        // Both gates have caught their request, so this save passes straight through. It writes
        // what the screen holds for the next week and would store "Farm" there if the earlier save
        // had leaked into it.
        f.saveWeek();
        ASSERT_TRUE(f.waitForMessage("Saved!"));
        EXPECT_EQ(f.row(next).value("theme").toString(), "Sea");
        EXPECT_EQ(f.row(monday).value("theme").toString(), "Farm");
        f.click("weekPrevious");
        // Going back reads or shows the saved week, which has to be "Farm" and not its older
        // "Sea".
        EXPECT_TRUE(waitUntil([&] { return f.loaded() && f.get<QLineEdit>("weeklyThemeField")->text() == "Farm"; }));
    }
}

// A save pressed in one week, the next week shown and then the saved week
// again before the save is answered, its read made before the save was
// stored: once the save answers, the week shows what was saved, whichever of
// the two answers first, and saving again keeps it.
TEST(WeeklyContentScreen, AWeekShownAgainDuringItsSaveShowsWhatWasSaved)
{
    for (const bool readAnswersFirst : {true, false}) {
        SCOPED_TRACE(readAnswersFirst ? "the older read answers first" : "the save answers first");
        auto gated = std::make_shared<GatedTransport>();
        AppTestScope::Options options;
        options.transport = gated;
        const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
        PlannerFixture f([&](const StaffSchool &school) { storePlan(school, monday, "Sea"); }, std::move(options));
        // One editor serves the weeks in turn, so this pointer stays in use across the week
        // changes below.
        auto *editor = f.get<WeeklyContentEditor>("weeklyContentEditor");
        ASSERT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Sea");
        f.type("weeklyThemeField", "Farm");
        // Stopped before it is sent, the save leaves "Sea" in the backend, and that is what the
        // read on coming back is answered with.
        gated->hold("save", GatedTransport::Stage::BeforeSending, GatedTransport::saveOfWeek());
        // Matches the read of this Monday alone, so stepping to the next week is not held up.
        gated->hold("back", GatedTransport::Stage::AfterAnswer, GatedTransport::readOfWeek(monday));
        f.saveWeek();
        ASSERT_TRUE(waitUntil([&] { return gated->holding("save"); }));
        f.click("weekNext");
        ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
        f.click("weekPrevious");
        // The older answer is now fixed as "Sea", whichever of the two gates opens first.
        ASSERT_TRUE(waitUntil([&] { return gated->holding("back"); }));

        if (readAnswersFirst) {
            gated->release("back");
            ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
            EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Sea") << "read before the save was stored";
            // The save belongs to the week, so coming back to it shows it as still being saved.
            EXPECT_TRUE(editor->isSaving());
            gated->release("save");
            ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
        } else {
            gated->release("save");
            // The save's answer has to be taken in before the older read is let go, or the two
            // could arrive in either order.
            ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
            gated->release("back");
        }
        // Waits for the text as well as the button: the week can already be shown with "Sea"
        // before the saved plan is drawn.
        EXPECT_TRUE(waitUntil([&] { return f.loaded() && f.get<QLineEdit>("weeklyThemeField")->text() == "Farm"; }));
        EXPECT_EQ(f.shown("weekLabel"), WeeklyContentScreen::weekLabel(monday));

        // A field still holding "Sea" would now write it over "Farm", so the second save shows
        // that the screen and the row agree.
        f.saveWeek();
        ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
        EXPECT_EQ(f.row(monday).value("theme").toString(), "Farm");
        EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Farm");
    }
}

// The planner closed while its save runs and opened again on the same week,
// the class's plan kept meanwhile or read anew before the save was stored:
// once the save answers, the planner shows what was saved (or what was typed
// in it since), and saving again keeps that.
TEST(WeeklyContentScreen, APlannerOpenedAgainDuringItsSaveShowsWhatWasSaved)
{
    struct Case {
        const char *name;
        bool kept; // something else still watches the class's plan
        bool readAnswersLast; // the reopened planner's read answers after the save
        const char *typed; // typed in the reopened planner before the save answers
    };
    // The first two keep the class's plan alive across the closing; the last two drop it, so that
    // the reopened planner must read again, with its answer before or after the save's.
    const Case cases[] = {
        {"kept", true, false, nullptr},
        {"kept, typed in meanwhile", true, false, "Pond"},
        {"read anew, the read answers first", false, false, nullptr},
        {"read anew, the save answers first", false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto gated = std::make_shared<GatedTransport>();
        AppTestScope::Options options;
        options.transport = gated;
        const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
        PlannerFixture f([&](const StaffSchool &school) { storePlan(school, monday, "Sea"); }, std::move(options));
        platform::state::ProviderContainer &container = f.scope.container();
        const auto &provider = weeklyContentNotifierProvider(f.school.classId);
        platform::state::ProviderSubscription keeping;
        // This second listener outlives the screen and keeps the provider with its state; without
        // it the provider goes once the planner is closed.
        if (c.kept)
            keeping = container.listen(provider, [](const auto *, const auto &) {});
        const auto theme = [&] { return f.get<QLineEdit>("weeklyThemeField")->text(); };
        ASSERT_EQ(theme(), "Sea");
        f.type("weeklyThemeField", "Farm");
        // Kept from the backend until released, so a planner that opens meanwhile can find nothing
        // newer than "Sea".
        gated->hold("save", GatedTransport::Stage::BeforeSending, GatedTransport::saveOfWeek());
        f.saveWeek();
        ASSERT_TRUE(waitUntil([&] { return gated->holding("save"); }));

        // A QPointer turns null when the screen is deleted, which shows that the planner is gone
        // and not merely covered.
        const QPointer<WeeklyContentScreen> closed = f.screen();
        f.click("weeklyBack");
        ASSERT_TRUE(f.waitFor("/home"));
        ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
        // Reopening has to wait for this: a provider about to be dropped could otherwise still be
        // found, and the case for a new read would test the kept one.
        ASSERT_TRUE(waitUntil([&] { return container.exists(provider) == c.kept; }));
        // Set after the first planner has closed, so it catches the read of the reopened one.
        if (c.readAnswersLast)
            gated->hold("read", GatedTransport::Stage::AfterAnswer, GatedTransport::readOfWeek(monday));
        f.router->push("/weekly-content/" + f.school.classId);
        ASSERT_TRUE(f.waitFor("/weekly-content/" + f.school.classId));
        if (c.readAnswersLast) {
            // The week is not shown yet here, as its read is held; the save's answer must be able
            // to fill the planner without it.
            ASSERT_TRUE(waitUntil([&] { return gated->holding("read"); }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
            EXPECT_EQ(theme(), "Sea") << "read before the save was stored";
            // Typed while the earlier save is still open: its answer may change the class's plan
            // but not this text.
            if (c.typed)
                f.type("weeklyThemeField", c.typed);
        }
        gated->release("save");
        // Its answer reaches the class's plan the reopened planner shows, which
        // draws it once the events posted meanwhile are handled.
        const auto held = [&] {
            const auto state = container.read(provider);
            return state.form() == platform::state::AsyncValue<WeekPlan>::Form::Data && state.value().plan
                ? state.value().plan->theme().value_or(QString())
                : QString();
        };
        // The class's plan becomes "Farm" in all four cases, also where "Pond" was typed; the
        // typed text lives in the planner until it is saved.
        EXPECT_TRUE(waitUntil([&] { return held() == "Farm"; }));
        QCoreApplication::processEvents();
        // For the second case this is "Pond", for the other three "Farm".
        const QString expected = c.typed ? QString::fromUtf8(c.typed) : QStringLiteral("Farm");
        EXPECT_TRUE(f.loaded());
        EXPECT_EQ(theme(), expected);
        EXPECT_EQ(f.row(monday).value("theme").toString(), "Farm");
        // Does nothing where no "read" gate was set. In the last case it lets the old "Sea" arrive
        // after the save, and the checks below must not find it.
        gated->release("read");

        f.saveWeek();
        EXPECT_TRUE(f.waitForMessage("Saved!"));
        // Saving again stores what the planner showed: "Pond" replaces "Farm" in the second case,
        // and "Farm" stays in the others.
        EXPECT_EQ(f.row(monday).value("theme").toString(), expected);
        EXPECT_EQ(theme(), expected);
    }
}

// Two saves of one week in flight, one from a planner closed since and one
// from the planner opened again, the closed one's sent first and answered
// last: its older answer changes neither the planner nor the class's plan.
TEST(WeeklyContentScreen, AnOlderSavesAnswerAfterANewerOneIsNotShown)
{
    auto gated = std::make_shared<GatedTransport>();
    AppTestScope::Options options;
    options.transport = gated;
    const QDate monday = WeeklyContentRepository::weekStart(QDate::currentDate());
    PlannerFixture f([&](const StaffSchool &school) { storePlan(school, monday, "Sea"); }, std::move(options));
    platform::state::ProviderContainer &container = f.scope.container();
    const auto &provider = weeklyContentNotifierProvider(f.school.classId);
    // Keeps the class's plan across the closing, so both saves work on the same state and the
    // older answer has something it could overwrite.
    const platform::state::ProviderSubscription keeping = container.listen(provider, [](const auto *, const auto &) {});
    const auto theme = [&] { return f.get<QLineEdit>("weeklyThemeField")->text(); };
    f.type("weeklyThemeField", "Farm");
    // Held after its answer, so "Farm" is stored first and "Pond" later overwrites it in the
    // backend; only the news of "Farm" comes late.
    gated->hold("first", GatedTransport::Stage::AfterAnswer, GatedTransport::saveOfWeek());
    f.saveWeek();
    ASSERT_TRUE(waitUntil([&] { return gated->holding("first"); }));
    ASSERT_EQ(f.row(monday).value("theme").toString(), "Farm");
    const QPointer<WeeklyContentScreen> closed = f.screen();
    f.click("weeklyBack");
    ASSERT_TRUE(f.waitFor("/home"));
    // The first planner must be gone before the second opens, so that the held save belongs to no
    // screen.
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));

    f.router->push("/weekly-content/" + f.school.classId);
    ASSERT_TRUE(f.waitFor("/weekly-content/" + f.school.classId));
    ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
    f.type("weeklyThemeField", "Pond");
    // The gate is already taken by the first save, so this one is sent and answered while the
    // first still waits.
    f.saveWeek();
    ASSERT_TRUE(f.waitForMessage("Saved!"));
    ASSERT_EQ(f.row(monday).value("theme").toString(), "Pond");
    ASSERT_EQ(theme(), "Pond");

    gated->release("first");
    // The gate stops holding as soon as the paused send goes on; handling the posted events
    // afterwards gives a wrong redraw the chance to show.
    ASSERT_TRUE(waitUntil([&] { return !gated->holding("first"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(theme(), "Pond");
    const auto state = container.read(provider);
    ASSERT_TRUE(state.hasValue() && state.value().plan);
    // The field could keep "Pond" merely because it was typed, so the class's plan is checked as
    // well.
    EXPECT_EQ(state.value().plan->theme(), "Pond");
}

// A week's save runs while another week's is still unanswered; when the
// first answers, the week it saved is shown again with new typing, which
// stays.
TEST(WeeklyContentScreen, ASavesAnswerLeavesLaterTypingAndOtherWeeksAlone)
{
    AppTestScope::Options options;
    // Holds a save of the weekly table; reads are not matched, so weeks can be changed while the
    // save is open.
    auto holding = std::make_shared<HoldingTransport>([](const platform::backend::HttpRequest &request) {
        return RewritingTransport::isTable(request, "POST", QStringLiteral("weekly_content"));
    });
    options.transport = holding;
    PlannerFixture f({}, std::move(options));
    const QDate monday = f.screen()->weekStart();
    f.type("weeklyThemeField", "Farm");
    f.saveWeek();
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));

    f.click("weekNext");
    ASSERT_TRUE(waitUntil([&] { return f.loaded(); }));
    // Saving is tracked by week: the first week's open save must not block or mark this one.
    EXPECT_FALSE(f.get<WeeklyContentEditor>("weeklyContentEditor")->isSaving()) << "the other week's save";
    f.type("weeklyThemeField", "Space");
    f.saveWeek();
    // Looks at the row itself: "Space" has to be stored although the earlier save is still
    // unanswered.
    EXPECT_TRUE(waitUntil([&] { return f.row(monday.addDays(7)).value("theme") == "Space"; }));

    f.click("weekPrevious");
    ASSERT_TRUE(waitUntil([&] { return f.loaded() && f.get<QLineEdit>("weeklyThemeField")->text() == "Farm"; }));
    // Typed after the save of "Farm" was sent, so its answer is older than this text and must not
    // replace it.
    f.type("weeklyThemeField", "Farm and pond");
    holding->release();
    // The answer is taken once the week's save has ended; what it sets on
    // screen is drawn when the events already posted are handled.
    ASSERT_TRUE(waitUntil([&] { return !f.get<WeeklyContentEditor>("weeklyContentEditor")->isSaving(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.get<QLineEdit>("weeklyThemeField")->text(), "Farm and pond");
    // The ended save must leave the week free to be saved again, now with the later text.
    f.saveWeek();
    EXPECT_TRUE(waitUntil([&] { return f.row(monday).value("theme") == "Farm and pond"; }));
}

TEST(WeeklyContentScreen, ChipListsAddOnceAndKeepBlankText)
{
    ChipListEditor editor(QStringLiteral("list"));
    QStringList seen;
    // Plays the part of the owner: the editor reports a changed list, and the list is handed back
    // to it through setItems, as a screen would do while the change is still being reported.
    QObject::connect(&editor, &ChipListEditor::itemsChanged, [&](const QStringList &items) {
        seen = items;
        editor.setItems(items);
    });
    editor.show();
    editor.field()->setFocus();
    QTest::keyClicks(editor.field(), "Blocks");
    QTest::keyClick(editor.field(), Qt::Key_Return);
    QTest::keyClicks(editor.field(), "Blocks");
    // The second "Blocks" is added by a direct call and the first by Enter, so two items mean that
    // each way added one.
    editor.add();
    EXPECT_EQ(seen, (QStringList{"Blocks", "Blocks"})) << "duplicates are allowed, one Enter adds once";
    // Removal goes by position, not by text, so the other "Blocks" stays.
    editor.remove(0);
    EXPECT_EQ(seen, QStringList{"Blocks"});
    // Blank text makes no item and is not cleared away either; the last check finds the three
    // blanks still in the field.
    QTest::keyClicks(editor.field(), "   ");
    editor.add();
    EXPECT_EQ(seen, QStringList{"Blocks"});
    EXPECT_EQ(editor.field()->text(), "   ");
}

// A press outside the field adds what it holds, and the press still reaches
// what it was on: the chip it lands on is not taken away under it.
TEST(WeeklyContentScreen, APressWithTextPendingAddsItAndStillDoesWhatItPressed)
{
    // What the press lands on. chip picks the chip for Remove and Text; Blank and Save do not use
    // it.
    enum class Target { Remove, Text, Blank, Save };
    struct Case {
        const char *name;
        QString pending;
        Target target;
        int chip;
        QStringList expected;
    };
    // The pending text is added at the end before the press takes effect. From Twinkle and Row
    // with "Wheels" pending, removing position 0 gives Row, Wheels and removing position 1 gives
    // Twinkle, Wheels. With nothing pending, removing position 0 leaves Row.
    const QList<Case> cases{
        {"the first chip's x", "Wheels", Target::Remove, 0, {"Row", "Wheels"}},
        {"the last chip's x", "Wheels", Target::Remove, 1, {"Twinkle", "Wheels"}},
        {"a chip's x, nothing pending", "", Target::Remove, 0, {"Row"}},
        {"a chip's text", "Wheels", Target::Text, 1, {"Twinkle", "Row", "Wheels"}},
        {"blank space beside the chips", "Wheels", Target::Blank, 0, {"Twinkle", "Row", "Wheels"}},
        {"Save Week", "Wheels", Target::Save, 0, {"Twinkle", "Row", "Wheels"}},
    };
    PlannerFixture f;
    const QDate monday = f.screen()->weekStart();
    auto *songs = f.get<ChipListEditor>("weeklySongs");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one planner, so the list is set back before each.
        songs->setItems({"Twinkle", "Row"});
        f.type("weeklySongsField", c.pending);
        // The text is added because the press comes while the field is in use, so without focus
        // the case would prove nothing.
        ASSERT_TRUE(songs->field()->hasFocus());
        QWidget *chips = f.get("weeklySongsChips");
        // A chip added to the shown list is shown once the event loop turns.
        const auto shownChips = [&] {
            QList<QWidget *> out;
            for (QWidget *chip : chips->findChildren<QWidget *>("chipListItem"))
                if (chip->isVisibleTo(chips))
                    out << chip;
            return out;
        };
        // Chips of the case before may still be on their way out; counting visible ones waits
        // until the two new ones are drawn.
        ASSERT_TRUE(waitUntil([&] { return shownChips().size() == 2; }));
        // Taken before the press, so the click goes to a chip that was on screen when the text was
        // still pending.
        const QList<QWidget *> shown = shownChips();
        switch (c.target) {
        case Target::Remove:
            // A click is a press and then a release on the same button. If adding the text on the
            // press replaced this chip, the release would find no button and nothing would be
            // removed.
            QTest::mouseClick(shown[c.chip]->findChild<QToolButton *>("chipListItemRemove"), Qt::LeftButton);
            break;
        case Target::Text:
            QTest::mouseClick(shown[c.chip]->findChild<QLabel *>("chipListItemText"), Qt::LeftButton);
            break;
        case Target::Blank:
            // Four pixels from the right edge at half height, to the right of the two short chips.
            QTest::mouseClick(chips, Qt::LeftButton, {}, QPoint(chips->width() - 4, chips->height() / 2));
            break;
        case Target::Save:
            f.saveWeek();
            ASSERT_TRUE(f.waitForMessage("Saved!"));
            // The row is compared too, since the pending text has to be in the list before the
            // save collects it.
            EXPECT_EQ(f.row(monday).value("songs").toArray(), QJsonArray::fromStringList(c.expected));
            break;
        }
        EXPECT_EQ(songs->items(), c.expected);
        EXPECT_TRUE(songs->field()->text().isEmpty());
        // What is drawn follows the list once the retired chips are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList drawn;
        for (QLabel *label : chips->findChildren<QLabel *>("chipListItemText"))
            drawn << label->text();
        EXPECT_EQ(drawn, c.expected);
    }
}

TEST(WeeklyContentScreen, ChildOfTheWeekIsPickedFromTheClassInNameOrder)
{
    QString banana;
    PlannerFixture f([&](const StaffSchool &school) {
        // Stored in an order that differs from the expected one, so the list cannot pass by
        // showing the rows as they were added.
        addNamedChild(school, "apple", "Crumble");
        banana = addNamedChild(school, "Banana", "Split");
        addNamedChild(school, "Joanne", "Smith");
    });
    EXPECT_EQ(f.shown("childOfTheWeekPromptText"), "Tap to select a child…");
    QTest::mouseClick(f.get("childOfTheWeekCard"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal("childPickerSheet") && f.inModal("childPickerRow"); }));
    // Looks the labels up anew at each call, because the search changes which rows there are.
    auto names = [&] {
        QStringList out;
        for (QLabel *label : f.top()->findChildren<QLabel *>("childPickerName"))
            out << label->text();
        return out;
    };
    // Capitals sort before small letters here, so "apple" comes after "Banana" and "Joanne".
    EXPECT_EQ(names(), (QStringList{"Banana Split", "Joanne Smith", "apple Crumble"}));
    auto *search = f.inModal<QLineEdit>("childPickerSearch");
    // The search ignores case and matches inside a name: "ANN" is found in "Joanne", while
    // "Banana" has no double n.
    QTest::keyClicks(search, "ANN");
    EXPECT_EQ(names(), QStringList{"Joanne Smith"});
    search->setText("zzz");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_NE(f.inModal("childPickerNoResults"), nullptr);
    // Brings the full list back, without which the row looked for below would not be there.
    search->clear();
    QPushButton *bananaRow = nullptr;
    // Found by the child's id and not by its place or name, so the check does not lean on the sort
    // order.
    for (QPushButton *row : f.top()->findChildren<QPushButton *>("childPickerRow"))
        if (row->property("childId").toString() == banana)
            bananaRow = row;
    ASSERT_NE(bananaRow, nullptr);
    bananaRow->click();
    // Choosing a child closes the sheet, after which there is no modal on top.
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    auto *card = f.get<ChildOfTheWeekCard>("childOfTheWeekCard");
    ASSERT_TRUE(waitUntil([&] { return card->shownName() == "Banana Split"; }));
    f.saveWeek();
    EXPECT_TRUE(f.waitForMessage("Saved!"));
    // The plan stores the child's id; the name on the card is for display.
    EXPECT_EQ(f.row(f.screen()->weekStart()).value("child_of_the_week_id").toString(), banana);
}
