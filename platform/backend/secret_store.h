// Where the session's tokens are kept: the operating system's credential store
// in the application, an in-memory store in tests.
#pragma once

#include "platform/core/errors.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zumbel::platform::backend {

// The credential store cannot be used on this machine (no secret service,
// access refused, or it did not answer).
class SecretStoreUnavailable : public core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when nothing is stored under key; throws SecretStoreUnavailable.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    // Removing an absent entry succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace zumbel::platform::backend
