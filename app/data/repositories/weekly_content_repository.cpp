/*
 * Reads and saves the weekly content of a class, with the week identified by its Monday. A read
 * asks the backend first, copies the row it finds into the entity cache, and turns to that copy
 * when something on the way throws. A save goes to the backend only and leaves the cached copy as
 * it is until the next successful read. The class id and Monday form both the row filter and the
 * cache id, so the two must be derived in the same way.
 */
#include "app/data/repositories/weekly_content_repository.h"

#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;

namespace {

const QString kTable = QStringLiteral("weekly_content");
const QString kCacheType = QStringLiteral("weekly_content");

} // namespace

WeeklyContentRepository::WeeklyContentRepository(platform::backend::BackendClient &client,
                                                 std::shared_ptr<EntityCacheService> cache, DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

// Qt numbers Monday 1 to Sunday 7, so Monday moves by 0 days, Wednesday by 1 - 3 = -2 and Sunday
// by 1 - 7 = -6. Sunday thus belongs to the week that began six days earlier. An invalid date
// stays invalid.
QDate WeeklyContentRepository::weekStart(const QDate &date)
{
    // Calendar days, not 24-hour steps: a daylight saving change cannot move it.
    return date.addDays(1 - date.dayOfWeek());
}

QString WeeklyContentRepository::cacheIdFor(const QString &classId, const QString &weekStart)
{
    return classId + QLatin1Char('|') + weekStart;
}

QCoro::Task<std::optional<WeeklyContent>> WeeklyContentRepository::getWeeklyContent(QString classId, QDate date)
{
    const QString week = platform::core::formatDate(weekStart(date));
    const QString cacheId = cacheIdFor(classId, week);
    std::exception_ptr failure;
    try {
        auto query = client_->from(kTable)
                         .select()
                         .eq(QStringLiteral("class_id"), classId)
                         .eq(QStringLiteral("week_start"), week)
                         .maybeSingle()
                         .execute();
        const QJsonValue row = co_await std::move(query);
        // A null row is an answer, not a failure: the backend was reached and has nothing for this
        // week, so the cache is not asked.
        if (row.isNull())
            co_return std::nullopt;
        auto put = cache_->put(kCacheType, cacheId, row.toObject(), QStringLiteral("class:") + classId);
        co_await std::move(put);
        co_return std::optional<WeeklyContent>(WeeklyContent::fromMap(row.toObject()));
    } catch (...) {
        // The catch takes any exception, including one from the cache write or from reading the
        // row's fields, not just a lost connection. A failure of the cache read below is not
        // caught and reaches the caller.
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[WeeklyContent] getWeeklyContent offline → cache: ") + errorText(failure));
    auto get = cache_->get(kCacheType, cacheId);
    const std::optional<QJsonObject> cached = co_await std::move(get);
    if (!cached)
        co_return std::nullopt;
    co_return std::optional<WeeklyContent>(WeeklyContent::fromMap(*cached));
}

QCoro::Task<WeeklyContent> WeeklyContentRepository::saveWeeklyContent(WeeklyContent content)
{
    const auto reported = writes_.reporting(DataWrite::weeklyContentSaved);
    // The two conflict columns make a second save of the same class and week update the existing
    // row. The row is selected back, so the caller gets the content as stored. getWeeklyContent
    // looks for a Monday in week_start, so a row saved under another day would not be found by it.
    auto upsert = client_->from(kTable)
                      .upsert(content.toUpsertMap(), QStringLiteral("class_id,week_start"))
                      .select()
                      .single()
                      .execute();
    const QJsonValue row = co_await std::move(upsert);
    co_return WeeklyContent::fromMap(row.toObject());
}

} // namespace zumbel
