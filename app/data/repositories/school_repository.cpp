#include "app/data/repositories/school_repository.h"

#include "app/data/repositories/query_rows.h"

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

} // namespace zumbel
