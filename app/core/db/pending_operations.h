// Table `pending_operations`: Writes waiting to be sent to the backend (the outbox).
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct PendingOperation {
    qint64 id = 0;
    QDateTime createdAt;
    QString entity;
    QString operation;
    QString rowId;
    std::optional<QString> payloadJson;
    int attemptCount = 0;
    std::optional<QString> lastError;
    std::optional<QDateTime> lastAttemptAt;
    bool deadLettered = false;
    // The account that queued it: sent only while that account is signed in.
    // None for an operation queued by a version that did not record it.
    std::optional<QString> accountId;

    static PendingOperation fromRow(const platform::sqlite::Row &row);
    bool operator==(const PendingOperation &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct PendingOperationsCompanion {
    PendingOperationsCompanion() = default;
    // The required fields; the others stay absent unless given.
    static PendingOperationsCompanion insert(QString entity, QString operation, QString rowId,
                                             platform::sqlite::Field<qint64> id = {},
                                             platform::sqlite::Field<QDateTime> createdAt = {},
                                             platform::sqlite::Field<std::optional<QString>> payloadJson = {},
                                             platform::sqlite::Field<int> attemptCount = {},
                                             platform::sqlite::Field<std::optional<QString>> lastError = {},
                                             platform::sqlite::Field<std::optional<QDateTime>> lastAttemptAt = {},
                                             platform::sqlite::Field<bool> deadLettered = {},
                                             platform::sqlite::Field<std::optional<QString>> accountId = {});

    platform::sqlite::Field<qint64> id;
    platform::sqlite::Field<QDateTime> createdAt;
    platform::sqlite::Field<QString> entity;
    platform::sqlite::Field<QString> operation;
    platform::sqlite::Field<QString> rowId;
    platform::sqlite::Field<std::optional<QString>> payloadJson;
    platform::sqlite::Field<int> attemptCount;
    platform::sqlite::Field<std::optional<QString>> lastError;
    platform::sqlite::Field<std::optional<QDateTime>> lastAttemptAt;
    platform::sqlite::Field<bool> deadLettered;
    platform::sqlite::Field<std::optional<QString>> accountId;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const PendingOperationsCompanion &) const = default;
};

const platform::sqlite::TableDef &pendingOperationsDef();
using PendingOperationsTable = platform::sqlite::Table<PendingOperation, PendingOperationsCompanion>;

} // namespace zumbel
