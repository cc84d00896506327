// The daily-log state of the class whose log is open, and the repository
// every part of the daily care log writes through.
#pragma once

#include "app/data/models/daily_log.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/data/repositories/supply_requests_repository.h"
#include "app/features/daily_log/class_daily_log_notifier.h"
#include "platform/state/state.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <tuple>

namespace zumbel {

// One repository for the run: the backend client, the local database and
// outbox (watched), version 4 UUIDs, and the sync worker's drain for writes
// that must queue behind earlier ones.
extern const platform::state::Provider<std::shared_ptr<DailyLogRepository>> dailyLogRepositoryProvider;
// A child's supply requests; kept for the run.
extern const platform::state::Provider<std::shared_ptr<SupplyRequestsRepository>> supplyRequestsRepositoryProvider;

// One list for the whole program, whichever class is open; never discarded.
extern const platform::state::AsyncNotifierProvider<ClassDailyLogNotifier> classDailyLogNotifierProvider;

// Reads the day the class's list holds again, in place; nothing when no
// list was made.
void refreshClassDailyLog(platform::state::ProviderContainer &container);

struct ClassLogsKey {
    QString classId;
    QDateTime date;
    bool operator<(const ClassLogsKey &other) const
    {
        return std::tie(classId, date) < std::tie(other.classId, other.date);
    }
};

// A class's logs of a date, read from the repository; the reconnection
// refresh invalidates every member.
extern const platform::state::FutureProviderFamily<QList<DailyLog>, ClassLogsKey> classLogsProvider;

} // namespace zumbel
