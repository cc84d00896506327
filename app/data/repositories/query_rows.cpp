#include "app/data/repositories/query_rows.h"

#include "platform/core/errors.h"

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

} // namespace zumbel
