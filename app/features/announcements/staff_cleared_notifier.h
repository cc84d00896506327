// The announcements cleared ("marked as read") on this device, oldest first.
// One list per installation, shared by everyone who signs in here; read once
// per run, written whole after every change, never pruned.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QStringList>

namespace zumbel {

class StaffClearedNotifier : public platform::state::Notifier<QStringList> {
public:
    static QString preferenceKey() { return QStringLiteral("zumbel_staff_cleared_announcements"); }

    // An insertion-ordered set: each id once, in the order it was cleared.
    QStringList build() override;

    // The set changes at once; a failed store write is logged and not retried,
    // and the set stays changed for the run.
    QCoro::Task<void> clear(QString id);
    QCoro::Task<void> unclear(QString id);

private:
    QCoro::Task<void> store(QStringList ids);
};

} // namespace zumbel
