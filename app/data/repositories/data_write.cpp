/*
 * Passes reported kinds of write to the sink, and turns what an outbox drain has sent into the
 * same reports. A drain's entity names go through queuedWriteKind to kinds, then through
 * DataWrites::report to reportTo, which makes the call to the sink.
 */
#include "app/data/repositories/data_write.h"

#include "app/core/sync/sync_worker.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QStringList>

namespace zumbel {

void DataWrites::reportTo(const std::shared_ptr<const Sink> &sink, DataWrite write)
{
    // The pointer is null in a default DataWrites; the function behind it can be empty too.
    if (!sink || !*sink)
        return;
    // Also called while a failed write unwinds: a reload that throws must not end the run.
    try {
        (*sink)(write);
    } catch (...) {
        platform::core::debugLog(QStringLiteral("[DataWrites] reload failed: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

const platform::state::Provider<DataWrites> dataWritesProvider([](platform::state::Ref) { return DataWrites(); });

std::optional<DataWrite> queuedWriteKind(const QString &entity)
{
    static const QStringList dailyLog{QStringLiteral("daily_log"), QStringLiteral("sleep_entry"),
                                      QStringLiteral("nappy_entry"), QStringLiteral("milk_entry"),
                                      QStringLiteral("potty_entry")};
    static const QStringList incident{QStringLiteral("incident"), QStringLiteral("incident_child")};
    if (dailyLog.contains(entity))
        return DataWrite::dailyLogSent;
    if (incident.contains(entity))
        return DataWrite::incidentReported;
    // An entity in neither list is skipped by the drain's report, so a newly queued one needs an
    // entry above.
    return std::nullopt;
}

platform::state::Override drainedWritesOverride()
{
    return drainSentProvider.overrideWith([](platform::state::Ref ref) {
        const DataWrites writes = ref.read(dataWritesProvider);
        return SyncWorker::Sent([writes](const QStringList &entities) {
            // Collected first so that each kind is reported once per drain: daily_log, nappy_entry
            // and incident give two reports, dailyLogSent and incidentReported.
            QList<DataWrite> kinds;
            for (const QString &entity : entities)
                if (const std::optional<DataWrite> kind = queuedWriteKind(entity); kind && !kinds.contains(*kind))
                    kinds << *kind;
            for (DataWrite kind : kinds)
                writes.report(kind);
        });
    });
}

} // namespace zumbel
