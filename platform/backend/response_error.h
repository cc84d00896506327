// Turns a failed HTTP answer of any backend service into a BackendError.
#pragma once

#include "platform/backend/http_message.h"
#include "platform/core/errors.h"

namespace zumbel::platform::backend {

// Reads the REST shape {code, message, details, hint} and the auth shape
// {error_code, msg | error_description, error}; falls back to the body text.
core::BackendError responseError(const HttpResponse &response);
// A successful status whose body is not what the backend writes (a portal's
// page, its redirect followed): no word on the request.
core::BackendError pageAnswerError(const HttpResponse &response);

} // namespace zumbel::platform::backend
