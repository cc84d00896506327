#include "platform/backend/transient.h"

#include "platform/core/errors.h"

namespace zumbel::platform::backend {

bool isTransientStatus(int status)
{
    return status == 0 || status == 401 || status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool isTransient(const std::exception &error)
{
    auto *backend = dynamic_cast<const core::BackendError *>(&error);
    if (!backend)
        return false;
    if (isTransientStatus(backend->status()))
        return true;
    // Only the backend's own error body names a code: an answer without one
    // comes from something in between (a captive portal, a proxy, a gateway
    // under maintenance) and says nothing about the write.
    return backend->code().isEmpty();
}

bool isTransient(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isTransient(e);
    } catch (...) {
        return false;
    }
}

} // namespace zumbel::platform::backend
