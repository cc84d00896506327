// Writes one child's day as the editor holds it: attendance, the log fields
// the editor changed, and the naps, nappy changes and bottles it added,
// changed or removed (those left as opened are not written again); then puts
// the saved log into the class's list.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/daily_log.h"
#include "app/data/repositories/daily_log_repository.h"
#include "app/features/daily_log/child_log_values.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>

namespace zumbel {

struct ChildLogSave {
    Child child;
    std::optional<DailyLog> opened; // the log the editor was opened with
    QString classId;
    QDateTime date;
    ChildLogValues values;
};

// The save as written (with what another device's values kept out), or none
// when nobody with a role is signed in. A refused attendance or log write is
// thrown (what was written before stays); a refused entry is logged and the
// next one follows.
QCoro::Task<std::optional<DailyLogRepository::DayWrite>>
saveChildLog(QPointer<platform::state::ProviderContainer> container, ChildLogSave save);

} // namespace zumbel
