// A school's incident reports. The list is read with write-through to the
// entity cache and answered from it offline. A new report is kept locally
// first (the incidents_cache table and the buckets of the school's and the
// child's incident lists), then sent; when the backend cannot be reached it
// waits in the outbox, while a refusal reaches the caller and leaves no trace
// in the two lists.
#pragma once

#include "app/core/db/app_database.h"
#include "app/core/sync/entity_cache_service.h"
#include "app/core/sync/offline_watch.h"
#include "app/core/sync/outbox_service.h"
#include "app/data/models/incident.h"
#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

// Another child involved in an incident, with the message for its parents.
struct InvolvedChild {
    QString childId;
    QString message;
};

class IncidentsRepository {
public:
    IncidentsRepository(platform::backend::BackendClient &client, std::shared_ptr<AppDatabase> database,
                        std::shared_ptr<OutboxService> outbox, std::shared_ptr<EntityCacheService> cache,
                        std::function<QString()> newId, DataWrites writes = {});

    // Latest occurrence first, at most 50.
    QCoro::Task<QList<Incident>> getIncidents(QString schoolId);
    // Answers the stored incident, or only its id when the report was queued.
    // shown holds what only the local lists show until the backend's copy
    // names them ("children", "reporter_name"); it is never sent.
    QCoro::Task<Incident> createIncident(QString childId, QString schoolId, std::optional<QString> classId,
                                         QString severity, QDateTime occurredAt, QString description,
                                         std::optional<QString> bodyLocation, QString actionTaken, bool firstAidGiven,
                                         std::optional<QString> witnessedBy, QString reportedBy,
                                         QJsonObject shown = {});

    // The incident_children rows of the other children involved, sent or
    // queued as sendInvolvedChildren says, ids made by newId.
    QCoro::Task<void> addInvolvedChildren(QString incidentId, QList<InvolvedChild> involved,
                                          std::shared_ptr<QHash<QString, QString>> rowIds);

    static QString schoolBucket(const QString &schoolId) { return QStringLiteral("incidents_admin_") + schoolId; }
    static QString childBucket(const QString &childId) { return QStringLiteral("child_incidents_") + childId; }

private:
    QCoro::Task<void> cacheIncident(QJsonObject row);
    QCoro::Task<void> putInBuckets(QString schoolId, QString childId, QString id, QJsonObject document);
    QCoro::Task<void> removeFromBuckets(QString schoolId, QString childId, QString id);

    platform::backend::BackendClient *client_;
    std::shared_ptr<AppDatabase> db_;
    std::shared_ptr<OutboxService> outbox_;
    std::shared_ptr<EntityCacheService> cache_;
    std::function<QString()> newId_;
    DataWrites writes_;
};

// Inserts one incident_children row per involved child (ids from rowIds when
// it names the child, else from newId, empty: version 4 UUIDs; new ids are
// added to rowIds). The rows are queued only when they may still go through
// later: their insert failed for a transient reason, or the incident still
// waits in the outbox and they must follow it; other refusals are thrown. A
// row still queued takes the row as it is now and is left to the queue; a row
// set aside goes again; rows stored before take the message pressed now.
// While offline says the program is offline they queue without a request.
QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<InvolvedChild> involved,
                                       std::function<QString()> newId = {},
                                       std::shared_ptr<QHash<QString, QString>> rowIds = {},
                                       OfflineWatch *offline = nullptr);

// The row of one involved child; an empty message (after trimming) is null.
QJsonObject involvedChildRow(const QString &rowId, const QString &incidentId, const InvolvedChild &child);

} // namespace zumbel
