// Gives the backend client the application's preferences store for the
// non-secret part of the signed-in session.
#pragma once

#include "platform/backend/preferences_store.h"
#include "platform/prefs/preferences_store.h"

#include <memory>

namespace zumbel {

class BackendPreferencesAdapter final : public platform::backend::PreferencesStore {
public:
    explicit BackendPreferencesAdapter(std::shared_ptr<platform::prefs::PreferencesStore> store);

    std::optional<QString> value(const QString &key) const override;
    // Writes land in the background; the value reads back at once.
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    std::shared_ptr<platform::prefs::PreferencesStore> store_;
};

} // namespace zumbel
