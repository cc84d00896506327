// The weekly plan notifier against the stand-in: the current week, other
// weeks by any of their days, saves, and overlapping loads and saves.
#include "app/features/weekly_content/weekly_content_providers.h"
#include "tests/app/features/weekly_content/gated_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

using WeekState = platform::state::AsyncValue<WeekPlan>;

// Goes through serviceInsert and not the notifier, so the notifier's state does not change until
// it loads the week.
QString addWeek(const StaffSchool &school, const QString &monday, const QString &theme)
{
    return serviceInsert(QStringLiteral("weekly_content"),
                         {{"class_id", school.classId},
                          {"school_id", school.schoolId},
                          {"week_start", monday},
                          {"theme", theme},
                          {"created_by", school.staff.id}})
        .value(QStringLiteral("id"))
        .toString();
}

// Gives nullopt while loading, after a failure, for a week without a row and for a plan without a
// theme, so a comparison with a theme fails in those cases instead of reading a value that is not
// there.
std::optional<QString> themeOf(const WeekState &state)
{
    if (state.form() != WeekState::Form::Data || !state.value().plan)
        return std::nullopt;
    return state.value().plan->theme();
}

// Members are destroyed in reverse order: the notifier and the subscription go before the scope
// that owns their container.
struct PlannerScope {
    StaffSchool school = freshStaffSchool(QStringLiteral("teacher"), true);
    AppTestScope scope;
    platform::state::ProviderSubscription watching;
    std::shared_ptr<WeeklyContentNotifier> notifier;

    explicit PlannerScope(std::shared_ptr<platform::backend::HttpTransport> transport = {})
        : scope([&] {
              AppTestScope::Options options;
              options.transport = std::move(transport);
              return options;
          }())
    {
        // Signing in comes before the first listen, so the notifier's first build already runs as
        // the staff member.
        signIn(scope, school.staff);
        const auto &provider = weeklyContentNotifierProvider(school.classId);
        // The callback does nothing; the subscription is held so that the provider stays watched
        // between the test's reads.
        watching = scope.container().listen(provider, [](const auto *, const auto &) {});
        notifier = provider.notifier(scope.container());
    }
    WeekState state() { return scope.container().read(weeklyContentNotifierProvider(school.classId)); }
    // Loading also ends with a failure, so true does not mean that a plan was read.
    bool settled()
    {
        return waitUntil([&] { return !state().isLoading(); });
    }
};

// Leaves the id unset: an id on the plan that save returns comes from the stored row.
WeeklyContent plan(const StaffSchool &school, QDate monday, const QString &theme)
{
    WeeklyContent::Fields f;
    f.classId = school.classId;
    f.schoolId = school.schoolId;
    f.weekStart = monday;
    f.theme = theme;
    f.createdBy = school.staff.id;
    return WeeklyContent(f);
}

} // namespace

TEST(WeeklyContentNotifier, LoadsTheCurrentWeekAndAnyWeekByOneOfItsDays)
{
    PlannerScope p;
    const QDate today = QDate::currentDate();
    addWeek(p.school, WeeklyContentRepository::weekStart(today).toString(Qt::ISODate), "Now");
    addWeek(p.school, "2025-03-10", "Sea");
    // Started before the current week's row was there, the build may see none:
    // load it anew by today's date.
    ASSERT_TRUE(p.settled());
    runTask(p.notifier->loadWeek(p.school.classId, today));
    EXPECT_EQ(themeOf(p.state()), "Now");
    EXPECT_EQ(p.state().value().weekStart, WeeklyContentRepository::weekStart(today));

    // A Wednesday, the Monday itself and the Sunday that ends the week: all three must lead to the
    // row of 2025-03-10.
    for (const QDate &day : {QDate(2025, 3, 12), QDate(2025, 3, 10), QDate(2025, 3, 16)}) {
        runTask(p.notifier->loadWeek(p.school.classId, day));
        EXPECT_EQ(themeOf(p.state()), "Sea") << day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(p.state().value().weekStart, QDate(2025, 3, 10));
    }
    // The Monday right after that Sunday, so one day further is already another week.
    runTask(p.notifier->loadWeek(p.school.classId, QDate(2025, 3, 17)));
    EXPECT_EQ(p.state().form(), WeekState::Form::Data);
    EXPECT_FALSE(p.state().value().plan.has_value()) << "a week without a row is empty, not a failure";
    EXPECT_EQ(p.state().value().weekStart, QDate(2025, 3, 17));
}

TEST(WeeklyContentNotifier, SaveShowsTheStoredRowAndAFailureKeepsTheState)
{
    PlannerScope p;
    ASSERT_TRUE(p.settled());
    runTask(p.notifier->loadWeek(p.school.classId, QDate(2025, 3, 12)));
    // save returns the row as stored. The state must hold that same row, which the equal ids show,
    // and not the plan that was passed in.
    const WeeklyContent stored = runTask(p.notifier->save(plan(p.school, QDate(2025, 3, 10), "Space")));
    EXPECT_FALSE(stored.id().isEmpty());
    ASSERT_EQ(themeOf(p.state()), "Space");
    EXPECT_EQ(p.state().value().plan->id(), stored.id());

    // No such school: the backend refuses the row.
    WeeklyContent::Fields broken;
    broken.classId = p.school.classId;
    broken.schoolId = QStringLiteral("not-a-uuid");
    broken.weekStart = QDate(2025, 3, 10);
    broken.createdBy = p.school.staff.id;
    EXPECT_ANY_THROW(runTask(p.notifier->save(WeeklyContent(broken))));
    // The refused plan has no theme, so "Space" here shows that the state still comes from the
    // save before it.
    EXPECT_EQ(themeOf(p.state()), "Space");
}

TEST(WeeklyContentNotifier, OnlyTheLastWeekAskedForIsShown)
{
    PlannerScope p;
    addWeek(p.school, "2025-03-03", "First");
    addWeek(p.school, "2025-03-10", "Second");
    ASSERT_TRUE(p.settled());
    // Loads overlapping in either order of their start end with the last one asked for.
    for (const auto &[first, last, expected] : {std::tuple{QDate(2025, 3, 4), QDate(2025, 3, 11), "Second"},
                                                std::tuple{QDate(2025, 3, 11), QDate(2025, 3, 4), "First"}}) {
        // A QCoro task starts running when it is called, so a is asked for before b although b is
        // waited for first. With 4 March and then 11 March, the state must end at the week of the
        // 10th, "Second"; the swapped pair must end at "First".
        auto a = p.notifier->loadWeek(p.school.classId, first);
        auto b = p.notifier->loadWeek(p.school.classId, last);
        runTask(std::move(b));
        runTask(std::move(a));
        EXPECT_EQ(themeOf(p.state()), expected);
    }

    // A save that ends after another week was asked for does not replace it.
    auto saving = p.notifier->save(plan(p.school, QDate(2025, 3, 3), "Saved"));
    // Asked for after the save of the week of 3 March began, this makes the week of 10 March the
    // one to show, whenever the save ends.
    auto loading = p.notifier->loadWeek(p.school.classId, QDate(2025, 3, 12));
    runTask(std::move(loading));
    runTask(std::move(saving));
    EXPECT_EQ(themeOf(p.state()), "Second");
    // The state passes over the saved week, yet the save itself must have reached the backend.
    EXPECT_EQ(serviceSelect("weekly_content?class_id=eq." + p.school.classId + "&week_start=eq.2025-03-03")
                  .at(0)
                  .toObject()
                  .value("theme")
                  .toString(),
              "Saved");
}

// A save of a week shown again before it answers, the week read again before
// the save was stored: whichever answers first, the state ends with what was
// saved, never with the older read.
TEST(WeeklyContentNotifier, ASavesAnswerOutlastsAnOlderReadOfItsWeek)
{
    const QDate monday(2025, 3, 10);
    for (const bool readAnswersFirst : {true, false}) {
        SCOPED_TRACE(readAnswersFirst ? "the read answers first" : "the save answers first");
        auto gated = std::make_shared<GatedTransport>();
        PlannerScope p(gated);
        addWeek(p.school, "2025-03-10", "Sea");
        ASSERT_TRUE(p.settled());
        // Loaded before the gates are set; otherwise this read would claim the "read" gate meant
        // for the later one.
        runTask(p.notifier->loadWeek(p.school.classId, monday));
        // Held before sending, the save has not reached the backend, so the read below is answered
        // with "Sea". Holding it after the answer would let that read already see "Farm".
        gated->hold("save", GatedTransport::Stage::BeforeSending, GatedTransport::saveOfWeek());
        gated->hold("read", GatedTransport::Stage::AfterAnswer, GatedTransport::readOfWeek(monday));
        auto saving = p.notifier->save(plan(p.school, monday, "Farm"));
        ASSERT_TRUE(waitUntil([&] { return gated->holding("save"); }));
        // Moves to the week of the 17th. The "read" gate matches week_start 2025-03-10 alone, so
        // this load runs through to its end.
        runTask(p.notifier->loadWeek(p.school.classId, monday.addDays(7)));
        // The 12th falls in the week being saved, so this asks for week_start 2025-03-10 and is
        // caught by the gate.
        auto reading = p.notifier->loadWeek(p.school.classId, monday.addDays(2));
        // From here the read's answer, "Sea", is fixed: it came from the backend before the save
        // was let go.
        ASSERT_TRUE(waitUntil([&] { return gated->holding("read"); }));
        if (readAnswersFirst) {
            gated->release("read");
            runTask(std::move(reading));
            EXPECT_EQ(themeOf(p.state()), "Sea");
            gated->release("save");
            runTask(std::move(saving));
        } else {
            gated->release("save");
            runTask(std::move(saving));
            // The answer carrying "Sea" arrives after the save's and must not replace "Farm".
            gated->release("read");
            runTask(std::move(reading));
        }
        EXPECT_EQ(themeOf(p.state()), "Farm");
        EXPECT_EQ(p.state().value().weekStart, monday);
    }
}
