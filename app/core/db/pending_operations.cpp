/*
 * Ties the pending_operations table to PendingOperation for reading and PendingOperationsCompanion
 * for writing. The definition, fromRow and toRecord share the column list in columns(), so names
 * and defaults are stated once. A new operation needs an entity, an operation and a row id; insert
 * leaves the other fields absent unless the caller gives them.
 */
#include "app/core/db/pending_operations.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = PendingOperation;
using Companion = PendingOperationsCompanion;

const TableColumns<Data, Companion> &columns()
{
    // SQLite accepts AUTOINCREMENT just on an integer primary key declared with the column, so id
    // carries the constraint itself and the closing list stays empty. Ids of deleted rows are not
    // handed out again. The SQL defaults of 0 for attempt_count and dead_lettered agree with the 0
    // and false that PendingOperation starts with.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("pending_operations"),
        {
            column(u"id", &Data::id, &Companion::id,
                   {.constraint = QStringLiteral("PRIMARY KEY AUTOINCREMENT"), .generated = true}),
            column(u"created_at", &Data::createdAt, &Companion::createdAt, {.clientDefault = ClientDefault::Now}),
            column(u"entity", &Data::entity, &Companion::entity),
            column(u"operation", &Data::operation, &Companion::operation),
            column(u"row_id", &Data::rowId, &Companion::rowId),
            column(u"payload_json", &Data::payloadJson, &Companion::payloadJson),
            column(u"attempt_count", &Data::attemptCount, &Companion::attemptCount,
                   {.sqlDefault = QStringLiteral("0")}),
            column(u"last_error", &Data::lastError, &Companion::lastError),
            column(u"last_attempt_at", &Data::lastAttemptAt, &Companion::lastAttemptAt),
            column(u"dead_lettered", &Data::deadLettered, &Companion::deadLettered,
                   {.sqlDefault = QStringLiteral("0")}),
            column(u"account_id", &Data::accountId, &Companion::accountId),
        },
        {});
    return table;
}

} // namespace

const TableDef &pendingOperationsDef()
{
    return columns().def();
}

PendingOperation PendingOperation::fromRow(const Row &row)
{
    return columns().read(row);
}

PendingOperationsCompanion PendingOperationsCompanion::insert(
    QString entity, QString operation, QString rowId, Field<qint64> id, Field<QDateTime> createdAt,
    Field<std::optional<QString>> payloadJson, Field<int> attemptCount, Field<std::optional<QString>> lastError,
    Field<std::optional<QDateTime>> lastAttemptAt, Field<bool> deadLettered, Field<std::optional<QString>> accountId)
{
    PendingOperationsCompanion out;
    // Normally absent, which leaves the number to SQLite.
    out.id = std::move(id);
    out.createdAt = std::move(createdAt);
    out.entity = std::move(entity);
    out.operation = std::move(operation);
    out.rowId = std::move(rowId);
    // Two layers: an absent Field gives no value, while a Field holding std::nullopt states that
    // there is no payload. lastError, lastAttemptAt and accountId work the same way.
    out.payloadJson = std::move(payloadJson);
    out.attemptCount = std::move(attemptCount);
    out.lastError = std::move(lastError);
    out.lastAttemptAt = std::move(lastAttemptAt);
    out.deadLettered = std::move(deadLettered);
    out.accountId = std::move(accountId);
    return out;
}

InsertRecord PendingOperationsCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
