/*
 * Passes the backend client's reads and writes on to the application's preferences store. Reads
 * answer directly; setValue and remove start an asynchronous write and hand it to settle, which
 * waits for it and logs a failure. Callers therefore return without knowing whether the write
 * reached storage.
 */
#include "app/core/prefs/backend_preferences_adapter.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

namespace zumbel {

namespace {

// A failed write is logged: the session then lives for this run only.
QCoro::Task<void> settle(QCoro::Task<void> write)
{
    std::exception_ptr failure;
    try {
        // The task was taken by value, so this coroutine owns the write until it finishes.
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        platform::core::debugLog(QStringLiteral("[Preferences] write failed: ") + platform::core::errorText(failure));
}

} // namespace

BackendPreferencesAdapter::BackendPreferencesAdapter(std::shared_ptr<platform::prefs::PreferencesStore> store)
    : store_(std::move(store))
{
}

std::optional<QString> BackendPreferencesAdapter::value(const QString &key) const
{
    return store_->getString(key);
}

void BackendPreferencesAdapter::setValue(const QString &key, const QString &value)
{
    auto write = store_->setString(key, value);
    // The resulting task is dropped on purpose: the interface is synchronous and has nothing to
    // wait with.
    settle(std::move(write));
}

void BackendPreferencesAdapter::remove(const QString &key)
{
    auto write = store_->remove(key);
    settle(std::move(write));
}

} // namespace zumbel
