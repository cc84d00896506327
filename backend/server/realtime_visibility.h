// Whether a caller reads a changed row, decided in the database as that
// caller: one query per account and role and change, however many channels,
// filters, sockets and sessions share them.
#pragma once

#include "backend/server/pg_connection.h"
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
    // The check was stopped before it decided (cancelled, timed out, out of
    // resources, its session lost): the caller may read the row after all.
    bool undecided = false;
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
// Whether a statement was stopped from outside rather than refused by what it
// ran: by a cancel or timeout, a lack of resources, a conflict with another
// session or the loss of its own. It may succeed when run again.
bool stoppedFromOutside(const PgError &e);
// Runs in a read-only transaction of its own on conn; a failure reads as
// nothing, undecided when the check was stopped rather than refused.
RealtimeVisibility checkVisibility(PgConnection &conn, const Caller &caller, const RealtimeTable &table,
                                   const RowChange &change);

} // namespace zumbel::backend
