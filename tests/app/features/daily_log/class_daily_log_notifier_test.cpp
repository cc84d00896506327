/*
 * Tests how the class's daily-log list changes when logs are put in one by one, when loads
 * overlap, when its container ends mid-operation, and when a drain asks for the shown day again.
 * Most cases run the real notifier from an AppTestScope against a backend. They wrap the network
 * transport so that one answer can be held back or the reads counted, which fixes the order in
 * which answers reach the notifier. Rows are seeded or changed through service calls that bypass
 * that transport, so the notifier learns of them only by reading.
 */
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/shell/write_reloads.h"
#include "platform/backend/network_transport.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/support/run_task.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;

namespace {

// Builds a log in memory, without a backend. The id follows from the child, so child "a" gets
// "a-log", and two logs of one child share both ids and differ only in the note.
DailyLog noteLog(const QString &childId, const QString &note)
{
    DailyLog::Fields fields;
    fields.id = childId + QStringLiteral("-log");
    fields.childId = childId;
    fields.schoolId = QStringLiteral("school");
    fields.logDate = QDate(2025, 3, 4);
    fields.teacherNote = note;
    return DailyLog(fields);
}

// Flattens logs to "child:note" in list order, so one comparison checks the content and the
// position of each log. A log without a note gives "a:" with nothing after the colon.
QStringList describe(const QList<DailyLog> &logs)
{
    QStringList out;
    for (const DailyLog &log : logs)
        out << log.childId() + ':' + log.teacherNote().value_or(QString());
    return out;
}

// A notifier whose first build never ends: the state stays the first loading.
class NeverBuilt : public ClassDailyLogNotifier {
public:
    QCoro::Task<QList<DailyLog>> build() override
    {
        // No code renames gate_, so this wait is never answered and the return below is not
        // reached.
        co_await qCoro(&gate_, &QObject::objectNameChanged);
        co_return QList<DailyLog>();
    }

private:
    QObject gate_;
};

// Holds the answer of the first daily-log read until released.
class ReleasedTransport : public platform::backend::HttpTransport {
public:
    explicit ReleasedTransport(std::shared_ptr<HttpTransport> real) : real_(std::move(real)) { }
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        // The path is compared before the request is moved away below. It leaves out the query, so
        // the filters of a read do not matter. Before holdNext only a GET matches; afterwards a
        // write to the same table does too.
        const bool hold = !held_ && (anyMethod_ || request.method == "GET") &&
            request.url.path().endsWith("/daily_logs");
        // Claimed before the request is sent, not when its answer comes: a second daily-log
        // request that starts while the first is under way must pass freely.
        held_ = held_ || hold;
        auto sending = real_->send(std::move(request));
        platform::backend::HttpResponse response = co_await std::move(sending);
        // If release came before the answer, the name is already set and the signal will not fire
        // again, so waiting here would hang. The answer then goes straight on.
        if (hold && gate_.objectName().isEmpty()) {
            holding_ = true;
            co_await qCoro(&gate_, &QObject::objectNameChanged);
        }
        co_return response;
    }
    // Works once for each object: Qt emits objectNameChanged only when the name really changes,
    // and nothing sets it back.
    void release() { gate_.setObjectName(QStringLiteral("released")); }
    // True once the held request has been answered by the backend.
    bool holding() const { return holding_; }
    // Lets every request through until holdNext.
    void passAll() { held_ = true; }
    // Holds the answer of the next daily-log request, whatever its method.
    void holdNext()
    {
        // Re-arms the hold, but leaves the gate as it is. Call this before release, because an
        // answer that arrives after release is no longer held.
        held_ = false;
        anyMethod_ = true;
    }

private:
    std::shared_ptr<HttpTransport> real_;
    QObject gate_;
    bool held_ = false;
    bool anyMethod_ = false;
    bool holding_ = false;
};

} // namespace

TEST(ClassDailyLogNotifier, UpdateInListReplacesOrAppendsOnlyOverAList)
{
    const DailyLog first = noteLog(QStringLiteral("a"), QStringLiteral("first"));
    const DailyLog again = noteLog(QStringLiteral("a"), QStringLiteral("again"));
    const DailyLog other = noteLog(QStringLiteral("b"), QStringLiteral("other"));
    // The state the notifier is in when the log under test is given to it.
    enum class Start { List, Error, FirstLoading };
    struct Case {
        const char *what;
        Start start;
        DailyLog given;
        // With an error this is the list kept from before the failure. While first loading there
        // is no value, which the check below treats as an empty list.
        QStringList expected; // of the list the state holds or carries
        bool expectError;
    };
    const Case cases[] = {
        {"list, child in it: replaced in place", Start::List, again, {"a:again", "b:other"}, false},
        {"list, child not in it: appended", Start::List, noteLog("c", "new"), {"a:first", "b:other", "c:new"}, false},
        {"error, child in it: unchanged", Start::Error, again, {"a:first", "b:other"}, true},
        {"error, child not in it: unchanged", Start::Error, noteLog("c", "new"), {"a:first", "b:other"}, true},
        {"first loading, child in it: unchanged", Start::FirstLoading, again, {}, false},
        {"first loading, child not in it: unchanged", Start::FirstLoading, noteLog("c", "new"), {}, false},
    };
    for (const Case &c : cases) {
        AppTestScope::Options options;
        options.url = unreachableUrl();
        // The repository fails as soon as it is created, so the load below ends in an error
        // without a request.
        if (c.start == Start::Error)
            options.overrides.push_back(dailyLogRepositoryProvider.overrideWith(
                [](platform::state::Ref) -> std::shared_ptr<DailyLogRepository> {
                    throw platform::core::ZumbelError(QStringLiteral("no database"));
                }));
        if (c.start == Start::FirstLoading)
            options.overrides.push_back(
                classDailyLogNotifierProvider.overrideWith([] { return std::make_shared<NeverBuilt>(); }));
        AppTestScope scope(options);
        auto &container = scope.container();
        auto notifier = classDailyLogNotifierProvider.notifier(container);
        // Seeds "a:first" and "b:other" in that order. The first-loading case is not seeded, as it
        // has no list to put them in.
        if (c.start != Start::FirstLoading) {
            notifier->updateInList(first);
            notifier->updateInList(other);
        }
        // The failure is expected in the state, next to the two seeded logs, and not as an
        // exception out of the task.
        if (c.start == Start::Error)
            runTask(notifier->load(QStringLiteral("class"), QDateTime(QDate(2025, 3, 4), QTime(9, 0))));
        // The call under test. Giving "a:again" to the list [a:first, b:other] must yield
        // [a:again, b:other], while a log for "c" goes to the end.
        notifier->updateInList(c.given);
        const AsyncValue<QList<DailyLog>> state = container.read(classDailyLogNotifierProvider);
        EXPECT_EQ(state.hasError(), c.expectError) << c.what;
        EXPECT_EQ(state.isLoading(), c.start == Start::FirstLoading) << c.what;
        EXPECT_EQ(state.hasValue() ? describe(state.value()) : QStringList(), c.expected) << c.what;
    }
}

TEST(ClassDailyLogNotifier, OnlyTheLatestOfOverlappingLoadsSetsTheList)
{
    const TestSchool school = freshSchool();
    const QString early = addChild(school.id, school.classId, QStringLiteral("Early"));
    const QString late = addChild(school.id, school.classId, QStringLiteral("Late"));
    const QDate monday(2025, 3, 3);
    const QDate tuesday(2025, 3, 4);
    // One child for each day, so the child id in the final list tells which day's answer set it.
    serviceInsert(QStringLiteral("daily_logs"),
                  QJsonArray{QJsonObject{{"child_id", early},
                                         {"school_id", school.id},
                                         {"class_id", school.classId},
                                         {"log_date", platform::core::formatDate(monday)}},
                             QJsonObject{{"child_id", late},
                                         {"school_id", school.id},
                                         {"class_id", school.classId},
                                         {"log_date", platform::core::formatDate(tuesday)}}});
    auto holding = std::make_shared<ReleasedTransport>(
        std::make_shared<platform::backend::NetworkTransport>(std::chrono::seconds(5)));
    AppTestScope::Options options;
    options.transport = holding;
    AppTestScope scope(options);
    signIn(scope, school.admin);
    auto notifier = classDailyLogNotifierProvider.notifier(scope.container());

    // Monday's answer is held; Tuesday's arrives first.
    auto mondayLoad = notifier->load(school.classId, QDateTime(monday, QTime(8, 0)));
    runTask(notifier->load(school.classId, QDateTime(tuesday, QTime(8, 0))));
    // Monday's load now finishes last. Its older answer must change neither the list nor the date
    // and class checked below.
    holding->release();
    runTask(std::move(mondayLoad));

    const auto state = scope.container().read(classDailyLogNotifierProvider);
    ASSERT_TRUE(state.hasValue() && !state.hasError());
    ASSERT_EQ(state.value().size(), 1);
    EXPECT_EQ(state.value()[0].childId(), late);
    EXPECT_EQ(notifier->date(), QDateTime(tuesday, QTime(8, 0)));
    EXPECT_EQ(notifier->classId(), school.classId);
}

// A screen or test that ends while an operation waits for its answer takes the
// container, and with it the notifier, along; the answer still resumes the
// operation.
TEST(ClassDailyLogNotifier, AnOperationWhoseContainerEndsMeanwhileEndsQuietly)
{
    const TestSchool school = freshSchool();
    const QString childId = addChild(school.id, school.classId, QStringLiteral("Held"));
    const QDateTime day(QDate(2025, 3, 4), QTime(8, 0));

    enum class Operation { Load, MarkPresent };
    const std::pair<const char *, Operation> cases[] = {
        {"load", Operation::Load},
        {"mark present", Operation::MarkPresent},
    };
    // Drops the result of the write so that both operations can be kept as one task type. The task
    // is passed by value and the lambda captures nothing, so the coroutine frame owns all it
    // needs.
    const auto ended = [](QCoro::Task<DailyLogRepository::DayWrite> writing) -> QCoro::Task<void> {
        co_await std::move(writing);
    };
    for (const auto &[what, operation] : cases) {
        auto holding = std::make_shared<ReleasedTransport>(
            std::make_shared<platform::backend::NetworkTransport>(std::chrono::seconds(5)));
        // Lets the first load through, so that only the operation under test is held.
        holding->passAll();
        AppTestScope::Options options;
        options.transport = holding;
        auto scope = std::make_unique<AppTestScope>(options);
        signIn(*scope, school.admin);
        runTask(classDailyLogNotifierProvider.notifier(scope->container())->load(school.classId, day));

        holding->holdNext();
        auto notifier = classDailyLogNotifierProvider.notifier(scope->container());
        QCoro::Task<void> running = operation == Operation::Load ? notifier->load(school.classId, day)
                                                                 : ended(notifier->markPresent(childId, school.id));
        // The test's own reference goes first; otherwise it would keep the notifier alive past the
        // end of the container.
        notifier.reset();
        scope.reset();
        // The transport is still owned by the test, so the answer can arrive after the scope has
        // gone and resume the operation.
        holding->release();
        try {
            runTask(std::move(running));
        } catch (const TaskTimeout &) {
            ADD_FAILURE() << what << ": never ended";
        } catch (...) {
            // Whatever the answer meant, nothing is left to show it.
        }
    }
}

namespace {

// Counts the reads of daily logs that reach the network.
class CountingTransport : public platform::backend::HttpTransport {
public:
    int reads = 0;
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        // Counted on sending, so a read that fails counts as well. Writes to the same table do
        // not.
        if (request.method == "GET" && request.url.path().endsWith("/daily_logs"))
            ++reads;
        auto sending = network_.send(std::move(request));
        co_return co_await std::move(sending);
    }

private:
    platform::backend::NetworkTransport network_{std::chrono::seconds(5)};
};

} // namespace

// A drain that sent daily-log writes reads the day the list shows again, the
// list staying shown meanwhile. This device's own writes put their answer in
// the list and read nothing; a list nobody shows is read when a screen next
// loads it.
TEST(ClassDailyLogNotifier, ADrainsWritesReadTheShownDayAgainInPlace)
{
    const TestSchool school = freshSchool();
    const QString childId = addChild(school.id, school.classId, QStringLiteral("Kept"));
    const QDateTime day(QDate::currentDate(), QTime(8, 0));
    const QString logId = serviceInsert(QStringLiteral("daily_logs"),
                                        QJsonObject{{"child_id", childId},
                                                    {"school_id", school.id},
                                                    {"class_id", school.classId},
                                                    {"log_date", platform::core::formatDate(day.date())},
                                                    {"teacher_note", "before"}})
                              .at(0)
                              .toObject()
                              .value("id")
                              .toString();
    // Changes the row as another device would: the request does not pass the counting transport,
    // and the notifier is not told.
    const auto noteElsewhere = [&](const char *note) {
        serviceRequest("PATCH", "/rest/v1/daily_logs?id=eq." + logId,
                       QJsonDocument(QJsonObject{{"teacher_note", note}}).toJson(QJsonDocument::Compact),
                       {{"Content-Type", "application/json"}});
    };
    auto counting = std::make_shared<CountingTransport>();
    AppTestScope::Options options;
    options.transport = counting;
    AppTestScope scope(options);
    signIn(scope, school.admin);
    auto &container = scope.container();
    auto notifier = classDailyLogNotifierProvider.notifier(container);
    const auto listed = [&] {
        const auto state = container.read(classDailyLogNotifierProvider);
        return state.hasValue() && !state.hasError() ? describe(state.value()) : QStringList();
    };

    reloadAfter(container, DataWrite::dailyLogSent);
    QCoreApplication::processEvents();
    EXPECT_EQ(counting->reads, 0) << "nothing loaded yet";

    QStringList seen;
    // Listening is what makes the list count as shown. Each state is recorded, so an empty or
    // error state in between would leave its own entry.
    auto shown = container.listen(classDailyLogNotifierProvider, [&](const auto *, const auto &state) {
        seen << (state.hasValue() ? describe(state.value()).join(',') : QStringLiteral("(none)"));
    });
    runTask(notifier->load(school.classId, day));
    ASSERT_EQ(listed(), QStringList{childId + ":before"});
    ASSERT_EQ(counting->reads, 1);

    noteElsewhere("after");
    reloadAfter(container, DataWrite::dailyLogSaved);
    // Gives an unwanted read up to 300 ms to appear, and stops early if one does.
    waitAtMost(std::chrono::milliseconds(300), [&] { return counting->reads > 1; });
    EXPECT_EQ(counting->reads, 1) << "a write of this device's own";
    EXPECT_EQ(listed(), QStringList{childId + ":before"});

    // Forgets the states of the first load, so that the reload must account for exactly one entry.
    seen.clear();
    reloadAfter(container, DataWrite::dailyLogSent);
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList{childId + ":after"}; }));
    EXPECT_EQ(counting->reads, 2);
    EXPECT_EQ(seen, QStringList{childId + ":after"}) << "the list stays shown while it reads";

    // Ends the listening. The next drain must leave the count at 2: one read from the load and one
    // from the reload.
    shown.reset();
    noteElsewhere("unseen");
    reloadAfter(container, DataWrite::dailyLogSent);
    waitAtMost(std::chrono::milliseconds(300), [&] { return counting->reads > 2; });
    EXPECT_EQ(counting->reads, 2) << "nobody shows the list";
}

// A log put into the list while it is read again (another device's write
// sent by a drain) was stored after the backend answered that read: the
// read's older list does not take its place.
TEST(ClassDailyLogNotifier, ALogPutInWhileTheListIsReadAgainStaysOverTheOlderRead)
{
    const TestSchool school = freshSchool();
    const QString childId = addChild(school.id, school.classId, QStringLiteral("Marked"));
    const QDateTime day(QDate::currentDate(), QTime(8, 0));
    serviceInsert(QStringLiteral("daily_logs"),
                  QJsonObject{{"child_id", childId},
                              {"school_id", school.id},
                              {"class_id", school.classId},
                              {"log_date", platform::core::formatDate(day.date())},
                              {"is_present", false}});
    auto holding = std::make_shared<ReleasedTransport>(
        std::make_shared<platform::backend::NetworkTransport>(std::chrono::seconds(5)));
    holding->passAll();
    AppTestScope::Options options;
    options.transport = holding;
    AppTestScope scope(options);
    signIn(scope, school.admin);
    auto &container = scope.container();
    auto notifier = classDailyLogNotifierProvider.notifier(container);
    // Empty unless the state holds exactly one log without an error. An empty optional equals
    // neither true nor false, so a missing list cannot pass for an absent child.
    const auto present = [&] {
        const auto state = container.read(classDailyLogNotifierProvider);
        if (!state.hasValue() || state.hasError() || state.value().size() != 1)
            return std::optional<bool>();
        return std::optional<bool>(state.value()[0].isPresent());
    };
    int changes = 0;
    auto shown = container.listen(classDailyLogNotifierProvider, [&changes](const auto *, const auto &) { ++changes; });
    runTask(notifier->load(school.classId, day));
    ASSERT_EQ(present(), false);

    // The next daily-log request is the read of the reload. It uses up the hold, so the write of
    // markPresent after it passes.
    holding->holdNext();
    reloadAfter(container, DataWrite::dailyLogSent);
    // The backend must have answered with the old row before the mark is written. Otherwise the
    // read could already carry the mark, and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); })) << "the read again is answered";
    runTask(notifier->markPresent(childId, school.id));
    ASSERT_EQ(present(), true);
    // Taken after the mark has changed the state, so that the wait below can only end on a change
    // that follows the release.
    const int before = changes;
    holding->release();
    ASSERT_TRUE(waitUntil([&] { return changes > before; })) << "the read again sets the list";
    EXPECT_EQ(present(), true) << "the mark stays over the older read";
}
