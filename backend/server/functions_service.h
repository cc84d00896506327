// /functions/v1/<name>: the edge functions of the hosted project, run here
// in-process: "photos" (its own class), "delete-account" and
// "send-staff-invite". Every function needs the apikey; errors are JSON
// {"error": "<text>"} with an HTTP status.
#pragma once

#include "backend/server/http_types.h"
#include "backend/server/photos_function.h"
#include "backend/server/server_context.h"

namespace zumbel::backend {

struct WorkerContext;

class FunctionsService {
public:
    explicit FunctionsService(ServerContext &context) : context_(context), photos_(context) { }
    // name: the part after "/functions/v1/".
    HttpResponse handle(const HttpRequest &request, const QString &name, WorkerContext &worker);

private:
    HttpResponse deleteAccount(const HttpRequest &request, WorkerContext &worker);
    HttpResponse sendStaffInvite(const HttpRequest &request, WorkerContext &worker);
    // The signed-in account of the request's bearer token; throws FunctionError 401.
    Caller signedInCaller(const HttpRequest &request);

    ServerContext &context_;
    PhotosFunction photos_;
};

} // namespace zumbel::backend
