// Routes a request to its service: /auth/v1, /rest/v1, /functions/v1, the
// signed storage links and the realtime websocket upgrade. Bodies above
// 8 MiB (32 MiB for functions) are refused before any service sees them. A
// request whose database session is lost is answered 503 try_again.
#pragma once

#include "backend/server/auth_service.h"
#include "backend/server/functions_service.h"
#include "backend/server/object_store.h"
#include "backend/server/rest_service.h"

namespace zumbel::backend {

class ApiRouter {
public:
    explicit ApiRouter(std::shared_ptr<ServerContext> context);
    HttpResponse handle(const HttpRequest &request, WorkerContext &worker);

private:
    HttpResponse route(const HttpRequest &request, WorkerContext &worker);

    std::shared_ptr<ServerContext> context_;
    AuthService auth_;
    RestService rest_;
    FunctionsService functions_;
    ObjectStore store_;
};

} // namespace zumbel::backend
