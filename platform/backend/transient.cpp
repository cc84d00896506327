#include "platform/backend/transient.h"

#include "platform/core/errors.h"

namespace zumbel::platform::backend {

namespace {

// test of the exception error holds; false for none, or one of another kind.
template<typename Test>
bool onError(std::exception_ptr error, Test test)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return test(e);
    } catch (...) {
        return false;
    }
}

} // namespace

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

bool isRefusalWithoutCode(const std::exception &error)
{
    auto *backend = dynamic_cast<const core::BackendError *>(&error);
    return backend && !isTransientStatus(backend->status()) && backend->code().isEmpty();
}

bool isRefusalWithoutCode(std::exception_ptr error)
{
    return onError(error, [](const std::exception &e) { return isRefusalWithoutCode(e); });
}

bool isTransient(std::exception_ptr error)
{
    return onError(error, [](const std::exception &e) { return isTransient(e); });
}

bool mayHaveReached(std::exception_ptr error)
{
    return onError(error, [](const std::exception &e) {
        auto *backend = dynamic_cast<const core::BackendError *>(&e);
        if (!backend)
            return false;
        const int status = backend->status();
        return status == 0 || status == 408 || (status >= 500 && status <= 599) || isRefusalWithoutCode(e);
    });
}

bool isOutcomeUnknown(std::exception_ptr error)
{
    return mayHaveReached(error) && onError(error, [](const std::exception &e) {
               auto *backend = dynamic_cast<const core::BackendError *>(&e);
               return backend->status() == 0 || backend->status() == 408 || backend->code().isEmpty();
           });
}

bool isConnectionFailure(std::exception_ptr error)
{
    return onError(error, [](const std::exception &e) {
        auto *backend = dynamic_cast<const core::BackendError *>(&e);
        return backend && (backend->status() == 0 || backend->isPage());
    });
}

} // namespace zumbel::platform::backend
