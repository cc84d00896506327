/*
 * Reads a school's incidents and stores new ones so that a typed report outlives a lost
 * connection. A new report goes to a local table and two cached lists before the request is made.
 * The outcome then decides what follows: an answer refreshes the lists, a transient failure hands
 * the same row to the outbox, and a refusal takes it out of the lists again. The id made at the
 * start ties these copies together and lets a repeated insert be known as a duplicate. Rows for
 * other children involved are sent separately and queue when their incident is still waiting.
 */
#include "app/data/repositories/incident_repository.h"

#include "app/core/sync/duplicate_id.h"
#include "app/data/models/record_reading.h"
#include "app/data/repositories/cached_reads.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"
#include "platform/core/uuid.h"

#include <QJsonArray>

namespace zumbel {

using platform::backend::BackendClient;
using platform::core::debugLog;
using platform::core::errorText;
using platform::core::JsonReader;
using platform::sqlite::Filter;
using record_reading::textOrNull;

namespace {

const QString kIncidents = QStringLiteral("incidents");
// Used for the list read and for the insert's answer alike, so a freshly stored row carries the
// child's names in the same nested object as a listed one.
const QString kSelect = QStringLiteral("*, children(first_name, last_name)");

QString schoolScope(const QString &id)
{
    return QStringLiteral("school:") + id;
}

// The row as the local lists keep it: shown's fields where the row has none.
QJsonObject withShown(QJsonObject row, const QJsonObject &shown)
{
    // contains() asks for the key, not the value: a row whose class_id is null keeps that null,
    // while a "children" object in shown is added to a row that has no such key.
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (!row.contains(it.key()))
            row.insert(it.key(), it.value());
    return row;
}

} // namespace

// client is kept as a plain pointer and must outlive the repository and its running tasks. newId
// must hold a function, because createIncident calls it directly.
IncidentsRepository::IncidentsRepository(BackendClient &client, std::shared_ptr<AppDatabase> database,
                                         std::shared_ptr<OutboxService> outbox,
                                         std::shared_ptr<EntityCacheService> cache, std::function<QString()> newId,
                                         DataWrites writes)
    : client_(&client), db_(std::move(database)), outbox_(std::move(outbox)), cache_(std::move(cache)),
      newId_(std::move(newId)), writes_(std::move(writes))
{
}

QCoro::Task<QList<Incident>> IncidentsRepository::getIncidents(QString schoolId)
{
    // The newest occurrences come first, so the limit cuts off the oldest ones: of 70 incidents
    // the latest 50 are read.
    auto query = client_->from(kIncidents)
                     .select(kSelect)
                     .eq(QStringLiteral("school_id"), schoolId)
                     .order(QStringLiteral("occurred_at"))
                     .limit(50);
    auto read = cached::listThrough<Incident>(cache_, std::move(query), kIncidents, schoolScope(schoolId),
                                              QStringLiteral("[Incidents] offline → cache: "), 50);
    QList<Incident> incidents = co_await std::move(read);
    co_return incidents;
}

// Returns normally when the backend stored the row, already had it, or the outbox took it. A
// refusal is thrown, and so is a failure of the local writes, which happen before anything is
// sent.
QCoro::Task<Incident> IncidentsRepository::createIncident(QString childId, QString schoolId,
                                                          std::optional<QString> classId, QString severity,
                                                          QDateTime occurredAt, QString description,
                                                          std::optional<QString> bodyLocation, QString actionTaken,
                                                          bool firstAidGiven, std::optional<QString> witnessedBy,
                                                          QString reportedBy, QJsonObject shown)
{
    // Held until the coroutine ends, so it is destroyed only after the report was stored, queued
    // or refused.
    const auto reported = writes_.reporting(DataWrite::incidentReported);
    // One id serves the table, both lists, the insert and the outbox entry. A second id for any of
    // them would make one report look like two.
    const QString id = newId_();
    QJsonObject row{
        {QStringLiteral("id"), id},
        {QStringLiteral("child_id"), childId},
        {QStringLiteral("school_id"), schoolId},
        {QStringLiteral("class_id"), textOrNull(classId)},
        {QStringLiteral("severity"), severity},
        {QStringLiteral("occurred_at"), platform::core::formatInstant(occurredAt)},
        {QStringLiteral("description"), description},
        {QStringLiteral("body_location"), textOrNull(bodyLocation)},
        {QStringLiteral("action_taken"), actionTaken},
        {QStringLiteral("first_aid_given"), firstAidGiven},
        {QStringLiteral("witnessed_by"), textOrNull(witnessedBy)},
        {QStringLiteral("reported_by"), reportedBy},
    };
    auto local = cacheIncident(row);
    co_await std::move(local);
    // The merge works on a copy. row itself must stay without shown's fields, since it is what
    // goes to the backend and the outbox.
    auto buckets = putInBuckets(schoolId, childId, id, withShown(row, shown));
    co_await std::move(buckets);

    // C++ allows no co_await inside a handler, so the exception is carried out of the try block
    // and dealt with after it.
    std::exception_ptr failure;
    bool stored = false;
    try {
        auto insert = sendThrough(cache_->offlineWatch(),
                                  client_->from(kIncidents).insert(row).select(kSelect).single(),
                                  OfflineWatch::Use::write);
        const QJsonValue answer = co_await std::move(insert);
        // From here on a failure comes from the local lists or from reading the answer, and must
        // neither queue nor withdraw a report the backend has.
        stored = true;
        auto refresh = putInBuckets(schoolId, childId, id, withShown(answer.toObject(), shown));
        co_await std::move(refresh);
        co_return Incident::fromMap(answer.toObject());
    } catch (...) {
        failure = std::current_exception();
    }
    // The id is made here: a row under it is this report, sent before.
    if (stored || isDuplicateId(failure, kIncidents)) {
        // The report is on the backend; only the local lists keep the row as typed.
        debugLog(QStringLiteral("[Incident] created, local lists not refreshed: ") + errorText(failure));
        co_return Incident(id);
    }
    // Must come after the duplicate check: a duplicate that is not transient would otherwise be
    // taken for a refusal and the stored report removed from the lists.
    if (!platform::backend::isTransient(failure)) {
        // Refused: it can never be sent, so it must not show as reported.
        auto forget = removeFromBuckets(schoolId, childId, id);
        co_await std::move(forget);
        std::rethrow_exception(failure);
    }
    debugLog(QStringLiteral("[Incident] create offline → outbox: ") + errorText(failure));
    // Queued under the incident's own id, which is what sendInvolvedChildren asks the outbox for
    // when it decides whether the children's rows may wait too.
    auto enqueue = outbox_->enqueue(QStringLiteral("incident"), QStringLiteral("insert"), id, row);
    co_await std::move(enqueue);
    co_return Incident(id);
}

// Reads the values back from the JSON that is sent, so the local table and the request cannot
// drift apart.
QCoro::Task<void> IncidentsRepository::cacheIncident(QJsonObject row)
{
    const JsonReader r(row, QStringLiteral("incidents_cache"));
    IncidentsCacheCompanion c;
    c.id = r.string(QStringLiteral("id"));
    c.childId = r.string(QStringLiteral("child_id"));
    c.schoolId = r.string(QStringLiteral("school_id"));
    c.classId = r.optString(QStringLiteral("class_id"));
    c.severity = r.string(QStringLiteral("severity"));
    c.occurredAt = r.string(QStringLiteral("occurred_at"));
    c.description = r.string(QStringLiteral("description"));
    c.bodyLocation = r.optString(QStringLiteral("body_location"));
    c.actionTaken = r.string(QStringLiteral("action_taken"));
    c.firstAidGiven = r.optBoolean(QStringLiteral("first_aid_given")).value_or(false);
    c.witnessedBy = r.optString(QStringLiteral("witnessed_by"));
    c.reportedBy = r.string(QStringLiteral("reported_by"));
    c.updatedAt = QDateTime::currentDateTime();
    auto write = db_->incidentsCache().insertOnConflictUpdate(c);
    co_await std::move(write);
}

// Runs once with the typed row and again with the backend's answer under the same id. The writes
// are separate: when the second fails, the school's list already has the document.
QCoro::Task<void> IncidentsRepository::putInBuckets(QString schoolId, QString childId, QString id, QJsonObject document)
{
    auto school = cache_->put(schoolBucket(schoolId), id, document);
    co_await std::move(school);
    auto child = cache_->put(childBucket(childId), id, document);
    co_await std::move(child);
}

QCoro::Task<void> IncidentsRepository::removeFromBuckets(QString schoolId, QString childId, QString id)
{
    // The brackets matter, as && binds tighter than ||: without them the filter would match every
    // row of the school's list, not just this id.
    const Filter where = (Filter::eq(QStringLiteral("entity_type"), schoolBucket(schoolId)) ||
                          Filter::eq(QStringLiteral("entity_type"), childBucket(childId))) &&
        Filter::eq(QStringLiteral("row_id"), id);
    auto remove = db_->entityCache().remove(where);
    co_await std::move(remove);
}

QCoro::Task<void> IncidentsRepository::addInvolvedChildren(QString incidentId, QList<InvolvedChild> involved,
                                                           std::shared_ptr<QHash<QString, QString>> rowIds)
{
    const auto reported = writes_.reporting(DataWrite::incidentReported);
    auto sending = sendInvolvedChildren(*client_, *outbox_, incidentId, involved, newId_, rowIds,
                                        cache_->offlineWatch());
    co_await std::move(sending);
}

// Splits the rows into those the outbox already holds and those sent now in one request. client,
// outbox and offline are used after suspensions, so they must outlive the task.
QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<InvolvedChild> involved,
                                       std::function<QString()> newId, std::shared_ptr<QHash<QString, QString>> rowIds,
                                       OfflineWatch *offline)
{
    if (!newId)
        newId = &platform::core::newUuidV4;
    // Without the caller's map the ids last for this call only, and a later call could not
    // recognise the rows stored by this one.
    if (!rowIds)
        rowIds = std::make_shared<QHash<QString, QString>>();
    QJsonArray rows;
    for (const auto &child : involved) {
        // The id enters the map before anything is sent, so a press that fails still leaves it for
        // the next one.
        if (!rowIds->contains(child.childId))
            rowIds->insert(child.childId, newId());
        const QString rowId = rowIds->value(child.childId);
        const QJsonObject row = involvedChildRow(rowId, incidentId, child);
        // Queued by an earlier press: the drain sends it, with the message as
        // it reads now. One set aside for good goes again with this press.
        auto carrying = outbox.replacePayload(QStringLiteral("incident_child"), rowId, row);
        // A count above zero means the outbox has the row, so it is left out here: of three
        // children with one queued, two are sent.
        if (co_await std::move(carrying) > 0)
            continue;
        rows.append(row);
    }
    if (rows.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        auto insert = sendThrough(offline, client.from(QStringLiteral("incident_children")).insert(rows),
                                  OfflineWatch::Use::write);
        co_await std::move(insert);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The rows' ids are made here: a row under one of them was stored before
    // (by an earlier press or the drain), maybe with an older message. The
    // rows go again, each over its stored row or as a new one.
    if (isDuplicateId(failure, QStringLiteral("incident_children"))) {
        failure = {};
        try {
            // The conflict column is the id, so stored rows take the new message and missing ones
            // are added in the same request.
            auto upsert = client.from(QStringLiteral("incident_children")).upsert(rows, QStringLiteral("id")).execute();
            co_await std::move(upsert);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Judges the latest failure, which is the upsert's when one was tried.
    bool queueable = platform::backend::isTransient(failure);
    if (!queueable) {
        // Refused because this incident is not on the backend yet: they go after it.
        auto waiting = outbox.hasOperationFor(QStringLiteral("incident"), incidentId);
        queueable = co_await std::move(waiting);
    }
    if (!queueable)
        std::rethrow_exception(failure);
    platform::core::debugLog(QStringLiteral("[Incident] incident_children offline → outbox: ") +
                             platform::core::errorText(failure));
    // One entry per row, each under the row's own id, so that replacePayload can find and renew a
    // single child's message on a later press.
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        auto enqueue = outbox.enqueue(QStringLiteral("incident_child"), QStringLiteral("insert"),
                                      object.value(QStringLiteral("id")).toString(), object);
        co_await std::move(enqueue);
    }
}

QJsonObject involvedChildRow(const QString &rowId, const QString &incidentId, const InvolvedChild &child)
{
    // " Hi " is stored as "Hi", and a message of blanks only becomes null.
    const QString message = child.message.trimmed();
    return QJsonObject{
        {QStringLiteral("id"), rowId},
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("child_id"), child.childId},
        {QStringLiteral("role"), QStringLiteral("involved")},
        {QStringLiteral("parent_message"), message.isEmpty() ? QJsonValue() : QJsonValue(message)},
    };
}

} // namespace zumbel
