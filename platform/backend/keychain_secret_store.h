// The operating system's credential store through QtKeychain. Its insecure
// fallback (a plain settings file) stays off: without a store the job fails.
#pragma once

#include "platform/backend/secret_store.h"

#include <chrono>

namespace zumbel::platform::backend {

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

} // namespace zumbel::platform::backend
