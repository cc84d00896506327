#include "app/core/sync/sync_notices.h"

#include "app/core/db/app_database.h"
#include "app/core/db/database_providers.h"
#include "app/core/db/entity_cache.h"
#include "app/core/sync/outbox_payload.h"
#include "platform/core/json_reader.h"

#include <QDateTime>
#include <algorithm>

namespace zumbel {

using namespace platform::sqlite;

namespace {

const QString kKeptNotice = QStringLiteral("sync_kept_notice");

} // namespace

void recordKeptNotice(Connection &c, qint64 opId, const DayChange &change, const QJsonObject &kept)
{
    EntityCacheCompanion row;
    row.entityType = kKeptNotice;
    // Padded, so that the text order is the order of the queue.
    row.rowId = QStringLiteral("%1").arg(opId, 12, 10, QLatin1Char('0'));
    row.payloadJson = QString::fromUtf8(platform::core::toJsonText(QJsonObject{
        {QStringLiteral("child_id"), change.childId()},
        {QStringLiteral("log_date"), change.logDate()},
        {QStringLiteral("kept"), kept},
    }));
    row.scopeKey = std::optional<QString>();
    row.updatedAt = QDateTime::currentDateTime();
    c.insertOnConflictUpdate(entityCacheDef(), row.toRecord());
}

QList<KeptNotice> keptNotices(Connection &c)
{
    QList<KeptNotice> notices;
    const Query query(Filter::eq(QStringLiteral("entity_type"), kKeptNotice), {asc(QStringLiteral("row_id"))});
    for (const Row &row : c.select(entityCacheDef(), query)) {
        const EntityCacheData data = EntityCacheData::fromRow(row);
        const QJsonObject payload = outboxPayloadOrEmpty(data.payloadJson);
        notices.append(KeptNotice{data.rowId, payload.value(QStringLiteral("child_id")).toString(),
                                  payload.value(QStringLiteral("log_date")).toString(),
                                  payload.value(QStringLiteral("kept")).toObject()});
    }
    return notices;
}

QCoro::Task<void> dismissKeptNotices(AppDatabase &database, QStringList ids)
{
    auto task = database.database().run([ids](Connection &c) {
        c.transaction([&] {
            for (const QString &id : ids)
                c.remove(entityCacheDef(),
                         Filter::eq(QStringLiteral("entity_type"), kKeptNotice) &&
                             Filter::eq(QStringLiteral("row_id"), id));
        });
    });
    co_await std::move(task);
}

const platform::state::StreamProvider<QList<KeptNotice>>
    syncKeptNoticesProvider([](platform::state::Ref ref, platform::state::StreamSink<QList<KeptNotice>> sink) {
        auto database = ref.watch(appDatabaseProvider);
        auto subscription = std::make_shared<Subscription>(database->database().watch<QList<KeptNotice>>(
            {entityCacheDef().name()}, [](Connection &c) { return keptNotices(c); },
            [sink](const QList<KeptNotice> &notices) { sink.add(notices); },
            [sink](std::exception_ptr error) { sink.addError(error); }));
        ref.onDispose([subscription, database] { subscription->cancel(); });
    });

} // namespace zumbel
