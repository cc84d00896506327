/*
 * Keeps, as rows of the entity cache, the fields of a child's day that another device's values
 * kept out, and streams them to listeners. Once a day change was sent, the sync worker has
 * recordKeptNotice trim that day's earlier notices, read through keptNotices, and then add one for
 * the change itself. The provider watches the cache table with the same query, so recorded,
 * trimmed and dismissed notices show without a further call. A notice's row id comes from the
 * queue's operation id; it gives the order and is what dismissal takes.
 */
#include "app/core/sync/sync_notices.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/app_database.h"
#include "app/core/db/daily_log_copy.h"
#include "app/core/db/database_providers.h"
#include "app/core/db/entity_cache.h"
#include "app/core/sync/outbox_payload.h"
#include "platform/core/json_reader.h"

#include <QDateTime>
#include <algorithm>

namespace zumbel {

using namespace platform::sqlite;
using platform::state::AsyncValue;

namespace {

const QString kKeptNotice = QStringLiteral("sync_kept_notice");

} // namespace

// Needed with an empty kept too: a change that landed whole adds no notice but still clears its
// fields from earlier ones.
void recordKeptNotice(Connection &c, qint64 opId, const DayChange &change, QJsonObject kept,
                      const std::optional<QString> &accountId)
{
    // Chosen again since and stored now: no longer told. Only this account's
    // notices: another account's choices are answered to it.
    for (const KeptNotice &notice : keptNotices(c, accountId)) {
        if (notice.childId != change.childId() || notice.logDate != change.logDate())
            continue;
        QJsonObject still = notice.kept;
        // A field of the change that is not in kept has landed. If the change set arrival_mood and
        // teacher_note and kept holds teacher_note, an earlier notice of both shrinks to
        // teacher_note.
        for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it)
            if (!kept.contains(it.key()))
                still.remove(it.key());
        if (still == notice.kept)
            continue;
        const Filter noticeRow = Filter::eq(QStringLiteral("entity_type"), kKeptNotice) &&
            Filter::eq(QStringLiteral("row_id"), notice.id);
        if (still.isEmpty()) {
            c.remove(entityCacheDef(), noticeRow);
            continue;
        }
        InsertRecord values;
        // Just the payload is rewritten: the row id stays, and with it the notice's place in the
        // order and the id a listener may dismiss it by.
        values.set(QStringLiteral("payload_json"),
                   QString::fromUtf8(platform::core::toJsonText(QJsonObject{
                       {QStringLiteral("child_id"), notice.childId},
                       {QStringLiteral("log_date"), notice.logDate},
                       {QStringLiteral("kept"), still},
                   })));
        c.update(entityCacheDef(), values, noticeRow);
    }
    // Chosen again in a change of this account still queued: that one's
    // answer tells.
    const QJsonObject chosenLater = queuedDayFields(c, change.childId(), change.logDate(), accountId);
    // Has to follow the loop over earlier notices: a field taken out of kept before it would count
    // there as landed.
    for (auto it = chosenLater.constBegin(); it != chosenLater.constEnd(); ++it)
        kept.remove(it.key());
    if (kept.isEmpty())
        return;
    EntityCacheCompanion row;
    row.entityType = kKeptNotice;
    // Padded, so that the text order is the order of the queue.
    row.rowId = QStringLiteral("%1").arg(opId, 12, 10, QLatin1Char('0'));
    row.payloadJson = QString::fromUtf8(platform::core::toJsonText(QJsonObject{
        {QStringLiteral("child_id"), change.childId()},
        {QStringLiteral("log_date"), change.logDate()},
        {QStringLiteral("kept"), kept},
    }));
    row.scopeKey = accountId;
    row.updatedAt = QDateTime::currentDateTime();
    c.insertOnConflictUpdate(entityCacheDef(), row.toRecord());
}

QList<KeptNotice> keptNotices(Connection &c, const std::optional<QString> &accountId)
{
    QList<KeptNotice> notices;
    const Filter ofAccount = accountId
        ? (Filter::eq(QStringLiteral("scope_key"), *accountId) || Filter::isNull(QStringLiteral("scope_key")))
        : Filter();
    // Row ids compare as text: operations 9 and 10 are stored as 000000000009 and 000000000010,
    // while unpadded "10" would come before "9".
    const Query query(Filter::eq(QStringLiteral("entity_type"), kKeptNotice) && ofAccount,
                      {asc(QStringLiteral("row_id"))});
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
            // Goes by the ids given, so a notice recorded since the caller's list was read stays.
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
        const AsyncValue<QString> account = ref.watch(signedInAccountProvider);
        // With no account known this is an empty string, not nullopt, which would lift the account
        // filter and show every account's notices.
        const QString accountId = account.valueOrNull() ? *account.valueOrNull() : QString();
        auto subscription = std::make_shared<Subscription>(database->database().watch<QList<KeptNotice>>(
            {entityCacheDef().name()},
            [accountId](Connection &c) { return keptNotices(c, std::optional<QString>(accountId)); },
            [sink](const QList<KeptNotice> &notices) { sink.add(notices); },
            [sink](std::exception_ptr error) { sink.addError(error); }));
        // Capturing database as well keeps it alive until the subscription is cancelled.
        ref.onDispose([subscription, database] { subscription->cancel(); });
    });

} // namespace zumbel
