/*
 * Runs built queries and insists on a list of rows in the answer; the variants for changes also
 * treat an empty list as a refused write.
 */
#include "app/data/repositories/query_rows.h"

#include "platform/core/errors.h"
#include "platform/core/write_refused.h"

namespace zumbel {

QJsonArray rowsOf(const QJsonValue &answer)
{
    if (!answer.isArray())
        throw platform::core::DecodeError(QStringLiteral("rows"), QStringLiteral("expected a list of rows"));
    return answer.toArray();
}

QCoro::Task<QJsonArray> fetchRows(platform::backend::QueryBuilder query)
{
    auto task = query.execute();
    const QJsonValue answer = co_await std::move(task);
    co_return rowsOf(answer);
}

QCoro::Task<QJsonArray> changedRows(platform::backend::QueryBuilder query, QString columns)
{
    query.select(columns);
    // The last path segment names the table for the error: a path ending in "/photos" gives
    // "photos".
    const QString table = query.request().url.path().section(QLatin1Char('/'), -1);
    auto task = query.execute();
    const QJsonValue answer = co_await std::move(task);
    const QJsonArray rows = rowsOf(answer);
    if (rows.isEmpty())
        throw platform::core::WriteRefused(table);
    co_return rows;
}

QCoro::Task<QJsonObject> changedRow(platform::backend::QueryBuilder query, QString columns)
{
    auto task = changedRows(std::move(query), std::move(columns));
    const QJsonArray rows = co_await std::move(task);
    // Taking the first element needs no check, since an empty list has already thrown; further
    // rows are dropped.
    co_return rows.first().toObject();
}

} // namespace zumbel
