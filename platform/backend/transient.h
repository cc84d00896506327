// The one rule for "may succeed later": repositories queue local-first writes
// and the sync worker spares its retry count only for these failures.
#pragma once

#include <exception>

namespace zumbel::platform::backend {

// True for a BackendError with no HTTP answer (status 0: refused, unreachable,
// timed out), with status 401, 408, 429 or 5xx, or with any other status but
// without the backend's own error body (no code: a portal, proxy or gateway
// answered). Every other failure is final.
bool isTransient(const std::exception &error);
bool isTransient(std::exception_ptr error);
bool isTransientStatus(int status);

// True for the transient failures that are an answer refusing the request
// without the backend's own error body: whatever answered (a portal, a
// proxy, a filter) was reached, but whether the backend was is not known.
bool isRefusalWithoutCode(const std::exception &error);
bool isRefusalWithoutCode(std::exception_ptr error);

// True for a failure after which a write may have reached the backend and
// been stored: no answer, a timeout, a server error, or an answer without the
// backend's own error body (something on the way answered, perhaps after the
// backend stored the write). A write failed so is read back and may still
// land later.
bool mayHaveReached(std::exception_ptr error);

// True for a write's failure whose outcome nobody told: no answer, a
// timeout, or an answer without the backend's own error body (a gateway's,
// a portal's, a proxy's). The write may have been stored. A server error the
// backend itself answered says the write failed.
bool isOutcomeUnknown(std::exception_ptr error);

// True for a failure that says nothing of the backend's own: no answer, or an
// answer that is not the backend's (a portal's, proxy's or gateway's page).
bool isConnectionFailure(std::exception_ptr error);

} // namespace zumbel::platform::backend
