/*
 * Asks the backend for narrow rows and does the counting on the device. A public call builds a
 * filtered query, awaits fetchRows and counts the answer; a std::exception from any of these steps
 * ends in that call's own catch, which logs it and yields zero. countChildren has no catch, so its
 * callers log its failure under their own names. Both figures for today take their date from the
 * injected clock.
 */
#include "app/data/repositories/dashboard_repository.h"

#include "app/data/repositories/query_rows.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;
using platform::core::JsonReader;

namespace {

const QString kId = QStringLiteral("id");

// The row count; every row must carry a text id, else the answer is malformed.
int countIds(const QJsonArray &rows, const QString &table)
{
    // The text read is thrown away: the read is there for its check, and one bad row fails the
    // whole count.
    for (const QJsonValue &row : rows)
        (void)JsonReader(row.toObject(), table).string(kId);
    return static_cast<int>(rows.size());
}

// Says offline for any std::exception, so a malformed row is logged with the same word as a failed
// request.
void logOffline(const char *operation, const std::exception &error)
{
    debugLog(QStringLiteral("[Dashboard] ") + QLatin1String(operation) + QStringLiteral(" offline: ") +
             errorText(error));
}

} // namespace

// The client is borrowed, so it must outlive the repository. The repository must in turn outlive
// its running tasks, since some read client_ again after an await.
DashboardRepository::DashboardRepository(platform::backend::BackendClient &client, std::function<QDateTime()> now)
    : client_(&client), now_(std::move(now))
{
}

QString DashboardRepository::today() const
{
    return now_().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<int> DashboardRepository::countChildren(QString schoolId, std::optional<QString> classId)
{
    auto query = client_->from(QStringLiteral("children"))
                     .select(kId)
                     .eq(QStringLiteral("school_id"), schoolId)
                     .eq(QStringLiteral("is_active"), true);
    if (classId)
        query.eq(QStringLiteral("class_id"), *classId);
    auto read = fetchRows(std::move(query));
    const QJsonArray rows = co_await std::move(read);
    co_return countIds(rows, QStringLiteral("children"));
}

QCoro::Task<int> DashboardRepository::getChildrenCount(QString schoolId, std::optional<QString> classId)
{
    try {
        auto count = countChildren(schoolId, classId);
        const int children = co_await std::move(count);
        co_return children;
    } catch (const std::exception &error) {
        logOffline("getChildrenCount", error);
    }
    co_return 0;
}

QCoro::Task<int> DashboardRepository::getUnreadMessageCount(QString schoolId, QString userId)
{
    try {
        auto threadsRead = fetchRows(
            client_->from(QStringLiteral("message_threads")).select(kId).eq(QStringLiteral("school_id"), schoolId));
        const QJsonArray threads = co_await std::move(threadsRead);
        QStringList threadIds;
        for (const QJsonValue &row : threads)
            threadIds << JsonReader(row.toObject(), QStringLiteral("message_threads")).string(kId);
        // Leaves before the second request, so the thread filter below gets at least one id.
        if (threadIds.isEmpty())
            co_return 0;
        // Messages are narrowed through their thread, by the ids just read. A default QJsonValue
        // is JSON null, so this keeps rows whose read_at is unset: of five unread messages, two of
        // them by userId, three count.
        auto messagesRead = fetchRows(client_->from(QStringLiteral("messages"))
                                          .select(kId)
                                          .in(QStringLiteral("thread_id"), threadIds)
                                          .neq(QStringLiteral("sender_id"), userId)
                                          .is(QStringLiteral("read_at"), QJsonValue()));
        const QJsonArray messages = co_await std::move(messagesRead);
        co_return countIds(messages, QStringLiteral("messages"));
    } catch (const std::exception &error) {
        logOffline("getUnreadMessageCount", error);
    }
    co_return 0;
}

QCoro::Task<int> DashboardRepository::getTodayIncidentCount(QString schoolId, std::optional<QString> classId)
{
    try {
        // The local day's bounds with their offsets: the backend compares
        // instants, whatever its session's zone.
        const QDate day = platform::core::parseDate(today());
        // Both bounds are inclusive. startOfDay and endOfDay work in the system's time zone, so a
        // day of 23 or 25 hours at a clock change is covered whole.
        auto query = client_->from(QStringLiteral("incidents"))
                         .select(kId)
                         .eq(QStringLiteral("school_id"), schoolId)
                         .gte(QStringLiteral("occurred_at"), platform::core::formatInstant(day.startOfDay()))
                         .lte(QStringLiteral("occurred_at"), platform::core::formatInstant(day.endOfDay()));
        if (classId)
            query.eq(QStringLiteral("class_id"), *classId);
        auto read = fetchRows(std::move(query));
        const QJsonArray rows = co_await std::move(read);
        co_return countIds(rows, QStringLiteral("incidents"));
    } catch (const std::exception &error) {
        logOffline("getTodayIncidentCount", error);
    }
    co_return 0;
}

QCoro::Task<AttendanceSummary> DashboardRepository::getTodayAttendance(QString schoolId, std::optional<QString> classId)
{
    try {
        // Taken before the first await: if midnight passes while the children are counted, the
        // logs are still those of the day the call began.
        const QString day = today();
        auto count = countChildren(schoolId, classId);
        const int total = co_await std::move(count);
        if (total == 0)
            co_return AttendanceSummary::zero();
        auto query = client_->from(QStringLiteral("daily_logs"))
                         .select(QStringLiteral("child_id, is_present"))
                         .eq(QStringLiteral("school_id"), schoolId)
                         .eq(QStringLiteral("log_date"), day);
        if (classId)
            query.eq(QStringLiteral("class_id"), *classId);
        auto read = fetchRows(std::move(query));
        const QJsonArray rows = co_await std::move(read);
        int present = 0;
        int absent = 0;
        for (const QJsonValue &row : rows) {
            // A missing or null is_present counts as absent, like false, so each row lands in one
            // of the two counts. Rows are not matched by child_id.
            if (row.toObject().value(QStringLiteral("is_present")) == QJsonValue(true))
                ++present;
            else
                ++absent;
        }
        // With 20 children, 15 present and 2 absent, 3 are not logged.
        co_return AttendanceSummary(present, absent, total - present - absent, total);
    } catch (const std::exception &error) {
        logOffline("getTodayAttendance", error);
    }
    co_return AttendanceSummary::zero();
}

} // namespace zumbel
