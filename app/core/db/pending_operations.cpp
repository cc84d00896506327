#include "app/core/db/pending_operations.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &pendingOperationsDef()
{
    static const TableDef table(
        QStringLiteral("pending_operations"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Integer, false, std::nullopt, QStringLiteral("PRIMARY KEY AUTOINCREMENT"), ClientDefault::None, true},
            ColumnDef{QStringLiteral("created_at"), QStringLiteral("createdAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
            ColumnDef{QStringLiteral("entity"), QStringLiteral("entity"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("operation"), QStringLiteral("operation"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("row_id"), QStringLiteral("rowId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("payload_json"), QStringLiteral("payloadJson"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("attempt_count"), QStringLiteral("attemptCount"), ColumnType::Integer, false, QStringLiteral("0"), QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("last_error"), QStringLiteral("lastError"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("last_attempt_at"), QStringLiteral("lastAttemptAt"), ColumnType::DateTime, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("dead_lettered"), QStringLiteral("deadLettered"), ColumnType::Bool, false, QStringLiteral("0"), QString(), ClientDefault::None, false},
        },
        {});
    return table;
}

PendingOperation PendingOperation::fromRow(const Row &row)
{
    PendingOperation out;
    out.id = row.integer(u"id");
    out.createdAt = row.dateTime(u"created_at");
    out.entity = row.text(u"entity");
    out.operation = row.text(u"operation");
    out.rowId = row.text(u"row_id");
    out.payloadJson = row.optText(u"payload_json");
    out.attemptCount = int(row.integer(u"attempt_count"));
    out.lastError = row.optText(u"last_error");
    out.lastAttemptAt = row.optDateTime(u"last_attempt_at");
    out.deadLettered = row.boolean(u"dead_lettered");
    return out;
}

PendingOperationsCompanion PendingOperationsCompanion::insert(QString entity, QString operation, QString rowId, Field<qint64> id, Field<QDateTime> createdAt, Field<std::optional<QString>> payloadJson, Field<int> attemptCount, Field<std::optional<QString>> lastError, Field<std::optional<QDateTime>> lastAttemptAt, Field<bool> deadLettered)
{
    PendingOperationsCompanion out;
    out.id = std::move(id);
    out.createdAt = std::move(createdAt);
    out.entity = std::move(entity);
    out.operation = std::move(operation);
    out.rowId = std::move(rowId);
    out.payloadJson = std::move(payloadJson);
    out.attemptCount = std::move(attemptCount);
    out.lastError = std::move(lastError);
    out.lastAttemptAt = std::move(lastAttemptAt);
    out.deadLettered = std::move(deadLettered);
    return out;
}

InsertRecord PendingOperationsCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(10);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("created_at"), createdAt);
    r.setIf(QStringLiteral("entity"), entity);
    r.setIf(QStringLiteral("operation"), operation);
    r.setIf(QStringLiteral("row_id"), rowId);
    r.setIf(QStringLiteral("payload_json"), payloadJson);
    r.setIf(QStringLiteral("attempt_count"), attemptCount);
    r.setIf(QStringLiteral("last_error"), lastError);
    r.setIf(QStringLiteral("last_attempt_at"), lastAttemptAt);
    r.setIf(QStringLiteral("dead_lettered"), deadLettered);
    return r;
}

} // namespace zumbel
