/*
 * Changes a school row through the backend client, either by a plain column update or by a backend
 * function that sets a single settings key. Both coroutines take a schoolSaved report before
 * starting the call and hold it until they end, and both turn a write that changed nothing into a
 * failure for the caller.
 */
#include "app/data/repositories/school_repository.h"

#include "app/data/repositories/query_rows.h"
#include "platform/core/write_refused.h"

namespace zumbel {

SchoolRepository::SchoolRepository(platform::backend::BackendClient &client, DataWrites writes)
    : client_(&client), writes_(std::move(writes))
{
}

QCoro::Task<void> SchoolRepository::updateSchool(QString schoolId, QJsonObject changes)
{
    const auto reported = writes_.reporting(DataWrite::schoolSaved);
    auto update = changedRows(
        client_->from(QStringLiteral("schools")).update(changes).eq(QStringLiteral("id"), schoolId));
    co_await std::move(update);
}

QCoro::Task<QJsonObject> SchoolRepository::updateSetting(QString schoolId, QString key, QJsonValue value)
{
    const auto reported = writes_.reporting(DataWrite::schoolSaved);
    // The backend lays the key over the stored document.
    auto call = client_->rpc(QStringLiteral("set_school_setting"),
                             QJsonObject{{QStringLiteral("p_school_id"), schoolId},
                                         {QStringLiteral("p_key"), key},
                                         {QStringLiteral("p_value"), value}});
    const QJsonValue settings = co_await std::move(call);
    // Any answer other than a JSON object, null included, counts as a refused write; otherwise
    // toObject() would give the caller an empty object that looks like stored settings.
    if (!settings.isObject())
        throw platform::core::WriteRefused(QStringLiteral("schools"));
    co_return settings.toObject();
}

} // namespace zumbel
