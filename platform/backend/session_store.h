// Keeps the signed-in session across runs: the non-secret part in the
// preferences under the session key, the two tokens in the credential store.
// Without a usable credential store the session stays in memory only.
#pragma once

#include "platform/backend/auth_session.h"
#include "platform/backend/preferences_store.h"
#include "platform/backend/secret_store.h"

#include <QCoroTask>
#include <memory>

namespace zumbel::platform::backend {

class SessionStore {
public:
    SessionStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SecretStore> secrets, QString key);

    QCoro::Task<std::optional<AuthSession>> load();
    QCoro::Task<void> save(AuthSession session);
    QCoro::Task<void> remove();
    // True once the credential store failed; nothing is persisted after that.
    bool memoryOnly() const { return memoryOnly_; }
    const QString &key() const { return key_; }

private:
    void fallBackToMemory(const std::exception &error);

    std::shared_ptr<PreferencesStore> preferences_;
    std::shared_ptr<SecretStore> secrets_;
    QString key_;
    bool memoryOnly_ = false;
    quint64 generation_ = 0; // bumped by every save and remove
};

} // namespace zumbel::platform::backend
