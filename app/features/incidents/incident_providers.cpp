/*
 * Supplies the incident lists of a school and of a child, reading them from the backend and
 * keeping a copy of each in a cache bucket. The two readers only build their query and choose the
 * bucket; readThroughBucket does the rest. It notes the reports still in the outbox, fetches the
 * rows and the reporters' names, merges them and rewrites the bucket, or answers from the bucket
 * when a step fails. Reports are matched by "id" throughout, so a row without one cannot be
 * recognised as queued.
 */
#include "app/features/incidents/incident_providers.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/offline_watch.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/auth/auth_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <limits>

namespace zumbel {

using namespace platform::state;
using platform::backend::BackendClient;
using platform::backend::QueryBuilder;

namespace {

// The nested names are keys that other code reads: the name filter looks in "children", the detail
// sheet in "incident_children" with its "role", "notes" and "children". Renaming or dropping one
// here empties those places without an error.
const QString kAdminColumns = QStringLiteral(
    "id, child_id, severity, occurred_at, description, action_taken, body_location, first_aid_given, "
    "parent_notified_at, witnessed_by, reported_by, children(id, first_name, last_name, class_id, classes(name)), "
    "incident_children(id, child_id, role, notes, children(first_name, last_name))");
// No nested child here: these rows belong to one known child, and a name filter would find nothing
// in them.
const QString kChildColumns = QStringLiteral(
    "id, severity, occurred_at, description, action_taken, body_location, first_aid_given, parent_notified_at, "
    "witnessed_by, reported_by");

// The full names of the reporters of rows; "Unknown" for a profile without one.
QCoro::Task<QHash<QString, QString>> reporterNames(BackendClient *client, OfflineWatch *offline, QJsonArray rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows) {
        const QJsonValue reporter = row.toObject().value(QStringLiteral("reported_by"));
        // Each reporter is asked for once, however many reports they made; a null reporter is
        // skipped.
        if (reporter.isString() && !ids.contains(reporter.toString()))
            ids << reporter.toString();
    }
    QHash<QString, QString> names;
    // Without any reporter there is nothing to look up, and the request is saved.
    if (ids.isEmpty())
        co_return names;
    auto read = sendThrough(offline,
                            client->from(QStringLiteral("user_profiles"))
                                .select(QStringLiteral("id, full_name"))
                                .in(QStringLiteral("id"), ids),
                            OfflineWatch::Use::read);
    const QJsonArray profiles = rowsOf(co_await std::move(read));
    for (const QJsonValue &value : profiles) {
        const QJsonObject profile = value.toObject();
        const QJsonValue name = profile.value(QStringLiteral("full_name"));
        // Covers a profile that exists but has no name. An id for which no profile came back is
        // not in the hash at all; the caller's lookup supplies the default for it.
        names.insert(profile.value(QStringLiteral("id")).toString(),
                     name.isString() ? name.toString() : QStringLiteral("Unknown"));
    }
    co_return names;
}

// By the instant, not its text: a report queued here carries its local
// offset, the backend answers in UTC. A time that cannot be read goes last.
bool occurredLater(const QJsonObject &a, const QJsonObject &b)
{
    const auto instant = [](const QJsonObject &row) {
        const QDateTime at = platform::core::parseInstant(row.value(QStringLiteral("occurred_at")).toString());
        // The smallest number stands for an unreadable time, which puts it last because larger
        // instants sort first. By instant, "2024-05-01T23:30:00-02:00" is 01:30 UTC on 2 May and
        // goes before "2024-05-02T01:00:00Z", although its text is smaller.
        return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    return instant(a) > instant(b);
}

// The bucket's reports that still wait in the outbox: made on this device
// and not sent yet (a reload after a reconnection may read before the drain
// has sent them).
QCoro::Task<QList<QJsonObject>> queuedReports(std::shared_ptr<EntityCacheService> cache,
                                              std::shared_ptr<OutboxService> outbox, QString bucket)
{
    auto listing = cache->list(bucket);
    const QList<QJsonObject> held = co_await std::move(listing);
    QList<QJsonObject> queued;
    for (const QJsonObject &report : held) {
        const QString id = report.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        // The bucket also holds rows that came from the backend; a pending outbox operation is
        // what marks a report as not sent yet.
        auto waiting = outbox->hasOperationFor(QStringLiteral("incident"), id);
        if (co_await std::move(waiting))
            queued << report;
    }
    co_return queued;
}

// The rows of query with their reporters' names and the reports still
// waiting in the outbox, put in place of the bucket's copy only once
// everything was read; on any failure the bucket's copy, newest occurrence
// first.
QCoro::Task<QList<QJsonObject>> readThroughBucket(std::shared_ptr<EntityCacheService> cache,
                                                  std::shared_ptr<OutboxService> outbox, BackendClient *client,
                                                  QueryBuilder query, QString bucket, QString offlineLine)
{
    // A catch block cannot contain co_await, so the exception is only stored there and the cache
    // is read after the block.
    std::exception_ptr failure;
    try {
        // Noted before the request goes: a report the drain sends meanwhile is
        // then in the backend's answer or among these, never in neither.
        auto waiting = queuedReports(cache, outbox, bucket);
        const QList<QJsonObject> queuedBefore = co_await std::move(waiting);
        auto read = sendThrough(cache->offlineWatch(), std::move(query), OfflineWatch::Use::read);
        const QJsonArray rows = rowsOf(co_await std::move(read));
        auto naming = reporterNames(client, cache->offlineWatch(), rows);
        const QHash<QString, QString> names = co_await std::move(naming);
        QList<QJsonObject> named;
        QSet<QString> returned;
        for (const QJsonValue &value : rows) {
            QJsonObject row = value.toObject();
            // A null reporter reads as an empty string, which is never a key of names, and so gets
            // the default as well.
            row.insert(QStringLiteral("reporter_name"),
                       names.value(row.value(QStringLiteral("reported_by")).toString(), QStringLiteral("Unknown")));
            returned.insert(row.value(QStringLiteral("id")).toString());
            named << row;
        }
        bool added = false;
        for (const QJsonObject &report : queuedBefore) {
            // The backend's row wins over the queued one, so a report sent in the meantime is not
            // listed twice. With A and B queued and A and C returned, the list becomes A, C, B
            // before sorting.
            if (returned.contains(report.value(QStringLiteral("id")).toString()))
                continue;
            named << report;
            added = true;
        }
        // Queued reports were appended at the end and have to be sorted in; without them the order
        // of the answer stands.
        if (added)
            std::stable_sort(named.begin(), named.end(), &occurredLater);
        QJsonArray documents;
        for (const QJsonObject &row : named)
            documents << row;
        // Emptied first, so that incidents gone from the answer do not linger. The queued reports
        // are among the documents and must be: queuedReports looks only in the bucket, and one
        // left out here would be missing from the list at the next reload.
        auto clearing = cache->clear(bucket);
        co_await std::move(clearing);
        auto putting = cache->putMany(bucket, documents, &EntityCacheService::idField);
        co_await std::move(putting);
        co_return named;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached by a failure of any step above, the writing of the bucket included, not only by a
    // lost connection.
    platform::core::debugLog(offlineLine + platform::core::errorText(failure));
    auto listing = cache->list(bucket);
    QList<QJsonObject> cached = co_await std::move(listing);
    // Sorted here so that the result does not depend on the order in which the cache lists its
    // rows.
    std::stable_sort(cached.begin(), cached.end(), &occurredLater);
    co_return cached;
}

QCoro::Task<QList<QJsonObject>> readSchoolIncidents(Ref ref, QString schoolId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // The bucket is replaced by this answer, so the limit bounds the offline copy too: at most 200
    // rows and the reports still queued.
    QueryBuilder query = client->from(QStringLiteral("incidents"))
                             .select(kAdminColumns)
                             .eq(QStringLiteral("school_id"), schoolId)
                             .order(QStringLiteral("occurred_at"))
                             .limit(200);
    auto read = readThroughBucket(cache, ref.watch(outboxServiceProvider), client, std::move(query),
                                  IncidentsRepository::schoolBucket(schoolId),
                                  QStringLiteral("[Incidents] list offline → cache: "));
    QList<QJsonObject> rows = co_await std::move(read);
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> readChildIncidents(Ref ref, QString childId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // Without a limit, unlike the school's list, so the child's whole history is read and kept in
    // the child's bucket.
    QueryBuilder query = client->from(QStringLiteral("incidents"))
                             .select(kChildColumns)
                             .eq(QStringLiteral("child_id"), childId)
                             .order(QStringLiteral("occurred_at"));
    auto read = readThroughBucket(cache, ref.watch(outboxServiceProvider), client, std::move(query),
                                  IncidentsRepository::childBucket(childId),
                                  QStringLiteral("[ChildIncidents] offline → cache: "));
    QList<QJsonObject> rows = co_await std::move(read);
    co_return rows;
}

} // namespace

const Provider<std::shared_ptr<IncidentsRepository>> incidentsRepositoryProvider([](Ref ref) {
    // New ids are made on the device by the generator passed in, which lets a report be recognised
    // as the same one before and after it is sent.
    return std::make_shared<IncidentsRepository>(
        *ref.watch(backendClientProvider), ref.watch(appDatabaseProvider), ref.watch(outboxServiceProvider),
        ref.watch(entityCacheServiceProvider), &platform::core::newUuidV4, ref.read(dataWritesProvider));
});

const AsyncNotifierProvider<IncidentsNotifier> incidentsNotifierProvider;

const FutureProviderFamily<QList<QJsonObject>, QString> adminIncidentsListProvider(&readSchoolIncidents);

// Dropping the list from memory leaves its bucket in place, so a child opened again without a
// connection still has the cached copy.
const FutureProviderFamily<QList<QJsonObject>, QString> childIncidentsListProvider(&readChildIncidents,
                                                                                   Lifetime::AutoDispose);

} // namespace zumbel
