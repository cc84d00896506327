// The key-value preferences the client keeps its non-secret session part in;
// the application plugs in its own preferences store behind this.
#pragma once

#include <QString>
#include <optional>

namespace zumbel::platform::backend {

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace zumbel::platform::backend
