// Preferences that live as long as the object: for tests and for a client
// started before the application's store is plugged in.
#pragma once

#include "platform/backend/preferences_store.h"

#include <QHash>

namespace zumbel::platform::backend {

class MemoryPreferencesStore final : public PreferencesStore {
public:
    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    const QHash<QString, QString> &values() const { return values_; }

private:
    QHash<QString, QString> values_;
};

} // namespace zumbel::platform::backend
