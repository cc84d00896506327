/*
 * Keeps the local copy of a child's day in line with the writes still waiting in the outbox. The
 * day's queued operations are folded, oldest first, into one set of fields; keepStoredDayFields
 * lays these over the stored payload, and dailyLogCopyRow derives the columns from the result.
 * forgetSetAsideDayChange takes one change back out of both the later writes and the copy. Several
 * statements run on the given connection and no transaction is opened here, so a caller that needs
 * them to succeed together must open one.
 */
#include "app/core/db/daily_log_copy.h"

#include "app/core/db/pending_operations.h"
#include "app/core/sync/day_change.h"
#include "app/core/sync/outbox_payload.h"
#include "app/core/sync/outbox_service.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

#include <QDateTime>

namespace zumbel {

using namespace platform::sqlite;

namespace {

// Null, missing and non-text values all become no value, while an empty text is kept as it is.
std::optional<QString> copyText(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString copyRequiredText(const QJsonObject &payload, const QString &key)
{
    const QJsonValue value = payload.value(key);
    if (!value.isString())
        throw platform::core::DecodeError(QStringLiteral("daily_logs_cache.") + key, QStringLiteral("expected text"));
    return value.toString();
}

} // namespace

// The columns and payload_json come from the same object, so they cannot disagree. The child,
// school and date must be text, otherwise this throws DecodeError and no row results.
DailyLogsCacheCompanion dailyLogCopyRow(const QString &rowId, const QJsonObject &payload)
{
    DailyLogsCacheCompanion row;
    row.id = rowId;
    row.childId = copyRequiredText(payload, QStringLiteral("child_id"));
    row.schoolId = copyRequiredText(payload, QStringLiteral("school_id"));
    row.logDate = copyRequiredText(payload, QStringLiteral("log_date"));
    row.classId = copyText(payload.value(QStringLiteral("class_id"))).value_or(QString());
    // There are three states here: present, absent and not recorded. Falling back to false would
    // turn a day nobody has filled in into an absence.
    const QJsonValue present = payload.value(QStringLiteral("is_present"));
    row.isPresent = present.isBool() ? std::optional<bool>(present.toBool()) : std::optional<bool>();
    row.absenceReason = copyText(payload.value(QStringLiteral("absence_reason")));
    row.arrivalTime = copyText(payload.value(QStringLiteral("arrival_time")));
    row.arrivalMood = copyText(payload.value(QStringLiteral("arrival_mood")));
    row.notes = copyText(payload.value(QStringLiteral("teacher_note")));
    row.payloadJson = std::optional<QString>(QString::fromUtf8(platform::core::toJsonText(payload)));
    row.updatedAt = QDateTime::currentDateTime();
    return row;
}

namespace {

// The queued writes of the child's day not set aside, oldest first; from
// after: those queued after that operation only.
std::vector<PendingOperation> queuedDayWrites(Connection &c, const QString &childId, const QString &date,
                                              qint64 after = 0, const std::optional<QString> &accountId = std::nullopt)
{
    std::vector<PendingOperation> writes;
    // The child and the date lie inside the payload's JSON, so SQL only narrows by the columns and
    // the loop compares the rest. The bound is exclusive: after 5 starts at 6, and 0 leaves none
    // out, as ids count from 1.
    const Query queued(Filter::eq(QStringLiteral("entity"), QStringLiteral("daily_log")) &&
                           Filter::eq(QStringLiteral("dead_lettered"), toSql(false)) &&
                           Filter::gt(QStringLiteral("id"), after) && OutboxService::ofAccount(accountId),
                       {asc(QStringLiteral("id"))});
    for (const Row &row : c.select(pendingOperationsDef(), queued)) {
        PendingOperation op = PendingOperation::fromRow(row);
        const QJsonObject payload = outboxPayloadOrEmpty(op.payloadJson);
        if (payload.value(QStringLiteral("child_id")).toString() == childId &&
            payload.value(QStringLiteral("log_date")).toString() == date)
            writes.push_back(std::move(op));
    }
    return writes;
}

} // namespace

QJsonObject queuedDayFields(Connection &c, const QString &childId, const QString &date,
                            const std::optional<QString> &accountId)
{
    QJsonObject fields;
    for (const PendingOperation &op : queuedDayWrites(c, childId, date, 0, accountId)) {
        const QJsonObject laid = DayChange::fieldsOf(outboxPayloadOrEmpty(op.payloadJson));
        // insert replaces an existing key, so the newest write wins: a note "a" in operation 4 and
        // "b" in operation 6 give "b".
        for (auto it = laid.constBegin(); it != laid.constEnd(); ++it)
            fields.insert(it.key(), it.value());
    }
    return fields;
}

QJsonObject queuedDayFieldsAfter(Connection &c, const QString &childId, const QString &date, qint64 after)
{
    QJsonObject fields;
    for (const PendingOperation &op : queuedDayWrites(c, childId, date, after)) {
        const QJsonObject laid = DayChange::fieldsOf(outboxPayloadOrEmpty(op.payloadJson));
        for (auto it = laid.constBegin(); it != laid.constEnd(); ++it)
            fields.insert(it.key(), it.value());
    }
    return fields;
}

// Answers the day's fields as this account should see them: what other accounts have queued is put
// back to its earlier value, then the account's own writes go on top.
QJsonObject accountDayFields(Connection &c, const QString &childId, const QString &date, const QString &accountId)
{
    QJsonObject fields;
    for (const PendingOperation &op : queuedDayWrites(c, childId, date)) {
        // A write that names no account is not counted as another's, so it is not put back.
        if (!op.accountId || *op.accountId == accountId)
            continue;
        const std::optional<DayChange> change = DayChange::fromPayload(outboxPayloadOrEmpty(op.payloadJson));
        if (!change)
            continue;
        // Only the oldest write of a field counts, since its from is the value before them all:
        // with a to b and then b to c queued, the field goes back to a. A field without an earlier
        // value becomes null.
        for (auto it = change->to.constBegin(); it != change->to.constEnd(); ++it)
            if (!fields.contains(it.key()))
                fields.insert(it.key(), change->from.contains(it.key()) ? change->from.value(it.key()) : QJsonValue());
    }
    const QJsonObject own = queuedDayFields(c, childId, date, accountId);
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        fields.insert(it.key(), it.value());
    return fields;
}

void keepStoredDayFields(Connection &c, const QString &childId, const QString &date, const QJsonObject &kept)
{
    const QJsonObject queued = queuedDayFields(c, childId, date);
    // With nothing to lay over, the row is not rewritten and keeps its updated_at.
    if (kept.isEmpty() && queued.isEmpty())
        return;
    const auto rows = c.select(
        dailyLogsCacheDef(),
        Query(Filter::eq(QStringLiteral("child_id"), childId) && Filter::eq(QStringLiteral("log_date"), date)));
    for (const Row &found : rows) {
        const DailyLogsCacheData copy = DailyLogsCacheData::fromRow(found);
        QJsonObject payload = outboxPayloadOrEmpty(copy.payloadJson);
        // The queued fields come second and so win over kept: a waiting write must not vanish from
        // the copy because older values were laid over it.
        for (const QJsonObject &over : {kept, queued})
            for (auto it = over.constBegin(); it != over.constEnd(); ++it)
                payload.insert(it.key(), it.value());
        try {
            c.insertOnConflictUpdate(dailyLogsCacheDef(), dailyLogCopyRow(copy.id, payload).toRecord());
        } catch (const platform::core::DecodeError &) {
            // A copy without its identity is left as it is; the next read replaces it.
        }
    }
}

// The operation must no longer count as queued when this is called, or keepStoredDayFields would
// lay its values over the copy again.
void forgetSetAsideDayChange(Connection &c, qint64 opId, const DayChange &change)
{
    for (const PendingOperation &op : queuedDayWrites(c, change.childId(), change.logDate(), opId)) {
        std::optional<DayChange> later = DayChange::fromPayload(outboxPayloadOrEmpty(op.payloadJson));
        if (!later)
            continue;
        bool restarted = false;
        for (auto it = later->to.constBegin(); it != later->to.constEnd(); ++it) {
            const QString &field = it.key();
            // Only a later write that started from the dropped value needs mending. If a to b is
            // dropped, a waiting b to c becomes a to c, while one that started from another value
            // stays as it is.
            if (!change.to.contains(field) || !sameDayValue(field, later->from.value(field), change.to.value(field)))
                continue;
            later->from.insert(field, change.from.value(field));
            restarted = true;
        }
        if (!restarted)
            continue;
        // Only the payload changes; the id stays, and with it the write's place in the queue.
        InsertRecord values;
        values.set(QStringLiteral("payload_json"), QString::fromUtf8(platform::core::toJsonText(later->payload())));
        c.update(pendingOperationsDef(), values, Filter::eq(QStringLiteral("id"), op.id));
    }
    QJsonObject shown;
    for (auto it = change.to.constBegin(); it != change.to.constEnd(); ++it)
        shown.insert(it.key(), change.from.value(it.key()));
    // Later writes still show on top: after dropping a to b the copy reads a, or c if b to c was
    // waiting.
    keepStoredDayFields(c, change.childId(), change.logDate(), shown);
}

} // namespace zumbel
