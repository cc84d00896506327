// The local copy of a child's day: its daily_logs_cache row, whose columns
// mirror its payload. Until this device's queued writes of the day are sent,
// their fields lie over whatever the backend stored.
#pragma once

#include "app/core/db/daily_logs_cache.h"
#include "app/core/sync/day_change.h"
#include "platform/sqlite/connection.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

// The row for a payload, with the columns that mirror it. Throws DecodeError
// when the payload lacks child, school or date text.
DailyLogsCacheCompanion dailyLogCopyRow(const QString &rowId, const QJsonObject &payload);

// The fields that the writes of the child's day still waiting in the outbox
// (not set aside) lay on it, the later over the earlier; with an account,
// only its writes and those no account has claimed.
QJsonObject queuedDayFields(platform::sqlite::Connection &c, const QString &childId, const QString &date,
                            const std::optional<QString> &accountId = std::nullopt);

// The fields the writes of the day queued after the operation after (not set
// aside, of any account) still lay on it.
QJsonObject queuedDayFieldsAfter(platform::sqlite::Connection &c, const QString &childId, const QString &date,
                                 qint64 after);

// The fields to lay on the local copy of the child's day for the account to
// see: what another account changed here and has not sent, as it was before
// that account's first change; the account's own waiting changes over that.
QJsonObject accountDayFields(platform::sqlite::Connection &c, const QString &childId, const QString &date,
                             const QString &accountId);

// After a write of the day was answered: the values another device kept go
// over the local copies of the day (kept: field -> stored value), then the
// fields still queued. Runs inside the caller's transaction.
void keepStoredDayFields(platform::sqlite::Connection &c, const QString &childId, const QString &date,
                         const QJsonObject &kept);

// After the queued change of the day opId was set aside, inside the caller's
// transaction: the changes queued after it started from its values, which
// were never stored, and start from what it started from instead; the local
// copies show those values again, under what is still queued.
void forgetSetAsideDayChange(platform::sqlite::Connection &c, qint64 opId, const DayChange &change);

} // namespace zumbel
