/*
 * Keeps the list of cleared announcement ids as state and copies it to the preferences. Each
 * change builds a new list from the current state, publishes it, and then writes it whole.
 */
#include "app/features/announcements/staff_cleared_notifier.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "shared/shared_preferences_provider.h"

namespace zumbel {

QStringList StaffClearedNotifier::build()
{
    auto preferences = ref().read(sharedPreferencesProvider);
    QStringList ids = preferences->getStringList(preferenceKey()).value_or(QStringList());
    ids.removeDuplicates();
    return ids;
}

// An id already present keeps its place. With A and B cleared, unclearing A and clearing it again
// gives B, A.
QCoro::Task<void> StaffClearedNotifier::clear(QString id)
{
    QStringList next = state();
    if (!next.contains(id))
        next.append(id);
    setState(next);
    co_await store(std::move(next));
}

QCoro::Task<void> StaffClearedNotifier::unclear(QString id)
{
    QStringList next = state();
    next.removeAll(id);
    setState(next);
    co_await store(std::move(next));
}

QCoro::Task<void> StaffClearedNotifier::store(QStringList ids)
{
    // Held by this task, so the write ends even if the scope goes first.
    auto preferences = ref().read(sharedPreferencesProvider);
    // Failures of the write end here, so a caller awaiting clear or unclear does not get them.
    try {
        co_await preferences->setStringList(preferenceKey(), std::move(ids));
    } catch (...) {
        platform::core::debugLog(QStringLiteral("[Announcements] cleared list not stored: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

} // namespace zumbel
