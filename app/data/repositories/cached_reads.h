// Reads that keep a local copy: what the backend answers is written to the
// entity cache; when the backend call (or reading its answer) fails for any
// reason, the same scope or id is answered from the cache after one log line.
// While the program knows itself offline the call fails at once.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/core/sync/offline_watch.h"
#include "app/data/repositories/query_rows.h"
#include "platform/backend/query_builder.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <memory>
#include <optional>

namespace zumbel::cached {

// The rows of query as T, written under type and scope; offline the cached
// rows of that scope, newest write first and at most cacheLimit when given.
template<typename T>
QCoro::Task<QList<T>> listThrough(std::shared_ptr<EntityCacheService> cache, platform::backend::QueryBuilder query,
                                  QString type, QString scope, QString offlineLine,
                                  std::optional<int> cacheLimit = std::nullopt)
{
    std::exception_ptr failure;
    try {
        auto read = sendThrough(cache->offlineWatch(), std::move(query), OfflineWatch::Use::read);
        const QJsonArray rows = rowsOf(co_await std::move(read));
        auto put = cache->putMany(type, rows, &EntityCacheService::idField, scope);
        co_await std::move(put);
        QList<T> items;
        items.reserve(rows.size());
        for (const QJsonValue &row : rows)
            items.append(T::fromMap(row.toObject()));
        co_return items;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::core::debugLog(offlineLine + platform::core::errorText(failure));
    auto list = cache->list(type, scope, cacheLimit);
    const QList<QJsonObject> cachedRows = co_await std::move(list);
    QList<T> items;
    items.reserve(cachedRows.size());
    for (const QJsonObject &row : cachedRows)
        items.append(T::fromMap(row));
    co_return items;
}

// The one row of query (asked as single) as T, written under type and id
// without a scope; offline the cached entry, or the backend's failure when
// there is none.
template<typename T>
QCoro::Task<T> oneThrough(std::shared_ptr<EntityCacheService> cache, platform::backend::QueryBuilder query,
                          QString type, QString id, QString offlineLine)
{
    std::exception_ptr failure;
    try {
        auto read = sendThrough(cache->offlineWatch(), std::move(query.single()), OfflineWatch::Use::read);
        const QJsonValue answer = co_await std::move(read);
        const QJsonObject row = answer.toObject();
        auto put = cache->put(type, id, row);
        co_await std::move(put);
        co_return T::fromMap(row);
    } catch (...) {
        failure = std::current_exception();
    }
    platform::core::debugLog(offlineLine + platform::core::errorText(failure));
    auto get = cache->get(type, id);
    const std::optional<QJsonObject> cachedRow = co_await std::move(get);
    if (!cachedRow)
        std::rethrow_exception(failure);
    co_return T::fromMap(*cachedRow);
}

} // namespace zumbel::cached
