/*
 * Keeps preferences in a hash in memory, where setting an existing key replaces its value.
 */
#include "platform/backend/memory_preferences_store.h"

namespace zumbel::platform::backend {

std::optional<QString> MemoryPreferencesStore::value(const QString &key) const
{
    // A stored empty string is still returned, unlike a missing key.
    auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferencesStore::setValue(const QString &key, const QString &value)
{
    values_.insert(key, value);
}

void MemoryPreferencesStore::remove(const QString &key)
{
    values_.remove(key);
}

} // namespace zumbel::platform::backend
