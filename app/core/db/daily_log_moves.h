// Where a daily log kept under this device's id went. When the backend keeps a
// child's day under another id, the local row is folded into the backend's
// and removed; the screens may still hold the old id and add entries to it, so
// the move is remembered (in entity_cache) for later writes to follow it.
#pragma once

#include "platform/sqlite/connection.h"

#include <QString>

namespace zumbel {

// Both run inside the caller's transaction, on the database worker.
void recordDailyLogMove(platform::sqlite::Connection &c, const QString &fromId, const QString &toId);
// The id a log is kept under now: id itself unless it was moved.
QString currentDailyLogId(platform::sqlite::Connection &c, const QString &id);

} // namespace zumbel
