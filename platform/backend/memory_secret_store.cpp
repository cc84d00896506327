/*
 * Offers the asynchronous secret store interface over an in-memory hash; nothing here awaits, so
 * each task finishes within the call itself.
 */
#include "platform/backend/memory_secret_store.h"

namespace zumbel::platform::backend {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    auto it = values_.constFind(key);
    if (it == values_.constEnd())
        co_return std::nullopt;
    co_return std::optional<QString>(*it);
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString secret)
{
    values_.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    // Removing an absent key does nothing.
    values_.remove(key);
    co_return;
}

} // namespace zumbel::platform::backend
