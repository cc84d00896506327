// Sends one HTTP request. A transport answers every HTTP status as a response
// and throws BackendError with status 0 when no answer arrives in time.
#pragma once

#include "platform/backend/http_message.h"

#include <QCoroTask>

namespace zumbel::platform::backend {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace zumbel::platform::backend
