// What the pending-sync banner tells after a drain besides what waits: the
// queued changes of a child's day that another device's values kept out. A
// notice stays, across restarts, until the user taps it away.
#pragma once

#include "app/core/sync/day_change.h"
#include "platform/sqlite/connection.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

class AppDatabase;

struct KeptNotice {
    QString id;
    QString childId;
    QString logDate;
    // Field -> the value another device stored, which stayed.
    QJsonObject kept;
    bool operator==(const KeptNotice &) const = default;
};

// Inside the caller's transaction, once the queued change opId was sent
// (kept: the choices another device's values kept out), for the account that
// queued it: a field is told only while the last value this device chose for
// it is not the one stored. The fields the change stored leave the day's
// earlier notices, and a field that a later queued change chooses again waits
// for that change's own answer.
void recordKeptNotice(platform::sqlite::Connection &c, qint64 opId, const DayChange &change, QJsonObject kept,
                      const std::optional<QString> &accountId = std::nullopt);
// The account's, oldest first (a notice recorded without an account is
// anyone's); none: every notice.
QList<KeptNotice> keptNotices(platform::sqlite::Connection &c, const std::optional<QString> &accountId = std::nullopt);
// Removes the notices told of.
QCoro::Task<void> dismissKeptNotices(AppDatabase &database, QStringList ids);

// The signed-in account's notices not yet dismissed, again after every change.
extern const platform::state::StreamProvider<QList<KeptNotice>> syncKeptNoticesProvider;

} // namespace zumbel
