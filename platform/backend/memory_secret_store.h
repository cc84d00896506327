// A credential store held in memory, for tests and restarts within one process.
#pragma once

#include "platform/backend/secret_store.h"

#include <QHash>

namespace zumbel::platform::backend {

class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;
    const QHash<QString, QString> &values() const { return values_; }

private:
    QHash<QString, QString> values_;
};

} // namespace zumbel::platform::backend
