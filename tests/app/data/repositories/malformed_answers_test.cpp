// A read whose answer is not a list of rows has failed: it is answered like
// any other failed read (from the local copy), never as "no rows".
#include "app/core/db/database_providers.h"
#include "app/data/repositories/auth_repository.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/features/calendar/calendar_providers.h"
#include "platform/core/date_time.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

// Fills the local copy for three reads with real answers, then swaps the backend's body for a JSON
// object and reads again. Each case pairs a step that fills the copy with a read that returns a
// count, and the shared RewritingTransport is switched between the two. A count of one together
// with one fallback line in the log shows that the object was treated as a failure and the copy
// was used.
TEST(MalformedAnswers, AReadAnsweredWithAnObjectFallsBackToTheLocalCopy)
{
    const TestSchool school = freshSchool();
    const QString child = addChild(school.id, school.classId, QStringLiteral("Ayanda"));
    const QDate today = QDate::currentDate();
    // Held by the test as well as by the scope, so that its rewrite can be changed while the scope
    // is in use.
    auto transport = std::make_shared<RewritingTransport>();
    AppTestScope::Options options;
    options.transport = transport;
    AppTestScope scope(options);
    signIn(scope, school.admin);
    auto &container = scope.container();
    auto cache = container.read(entityCacheServiceProvider);
    DailyLogRepository dailyLogs(scope.client(), container.read(appDatabaseProvider),
                                 container.read(outboxServiceProvider));
    AuthRepository auth(scope.client(), cache);
    auto calendar = container.read(calendarEventsRepositoryProvider);

    struct Case {
        const char *what;
        QString table;
        QString line;
        std::function<void()> fillCopy;
        std::function<int()> readCount;
    };
    const Case cases[] = {
        {"the class's daily logs", QStringLiteral("daily_logs"),
         QStringLiteral("[DailyLog] getLogsForClass offline → cache: "),
         [&] { runTask(dailyLogs.markPresent(child, school.classId, today, school.id, std::nullopt)); },
         [&] { return int(runTask(dailyLogs.getLogsForClass(school.classId, today)).size()); }},
        {"the yearly events", QStringLiteral("calendar_events"),
         QStringLiteral("[Calendar] fetchYearlyEvents offline → cache: "),
         [&] {
             CalendarEvent::Fields f;
             f.schoolId = school.id;
             f.title = QStringLiteral("Founders");
             f.startDate = QDate(2020, 3, 10);
             f.endDate = f.startDate;
             f.eventType = CalendarEventType::celebration;
             f.isYearly = true;
             runTask(calendar->createEvent(CalendarEvent(f)));
             // Reads the event's month, March 2020, while answers are still genuine, before the
             // yearly read has to do without the backend.
             runTask(calendar->fetchEventsForSchool(school.id, "2020-03-01", "2020-03-31"));
         },
         [&] { return int(runTask(calendar->fetchYearlyEvents(school.id)).size()); }},
        {"the user's roles", QStringLiteral("user_roles"),
         QStringLiteral("[Auth] profile/roles fetch offline → cache: "), [&] { runTask(auth.getCurrentUser()); },
         [&] {
             const std::optional<AppUser> user = runTask(auth.getCurrentUser());
             // A missing user counts as -1, which keeps it apart from a user without roles, who
             // counts as 0. Both fail against the expected 1.
             return user ? int(user->roles().size()) : -1;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's rewrite first, otherwise fillCopy could be given a spoilt
        // answer.
        transport->rewrite = {};
        c.fillCopy();
        // Replaces only the body of GET requests for the case's own table. In the roles case
        // requests for other tables keep their real answers, and the table name is copied into the
        // lambda.
        transport->rewrite = [table = c.table](const platform::backend::HttpRequest &request,
                                               platform::backend::HttpResponse &response) {
            if (RewritingTransport::isTable(request, "GET", table))
                response.body = R"({"message": "not rows"})";
        };
        // Starts after the copy is filled, so lines written by that step are not counted.
        LogCapture log;
        EXPECT_EQ(c.readCount(), 1) << "answered from the local copy";
        // The count alone could also come from a genuine answer; the log line shows that the read
        // took the fallback.
        EXPECT_EQ(log.linesStartingWith(c.line).size(), 1);
    }
}
