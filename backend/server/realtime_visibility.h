// Whether a caller reads a changed row, decided in the database as that
// caller: one query per account and role and change, however many channels,
// filters, sockets and sessions share them.
#pragma once

#include "backend/server/realtime_tables.h"
#include "backend/server/server_context.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>

namespace zumbel::backend {

struct RealtimeVisibility {
    bool readable = false;
    QJsonObject record; // the row as the caller reads it now; empty for a delete
    bool oldReadable = false; // the caller read the row as it was before
};

// What the callers of one change read, by realtimeCallerKey().
using RealtimeVisibilities = QHash<QByteArray, RealtimeVisibility>;

// Callers with the same role and account read the same rows: the read rules
// go by the role and auth.uid(), never by a session's other claims.
QByteArray realtimeCallerKey(const Caller &caller);
// False when the role has no read rule for the table: it reads none of its
// rows, which is known without asking.
bool mayReadAny(const Caller &caller, const RealtimeTable &table);
bool tokenExpired(const Caller &caller);
// Runs in a read-only transaction of its own on conn; a failure reads as nothing.
RealtimeVisibility checkVisibility(PgConnection &conn, const Caller &caller, const RealtimeTable &table,
                                   const RowChange &change);

} // namespace zumbel::backend
