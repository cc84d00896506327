// /rest/v1: table reads and writes and remote procedure calls, each in its own
// transaction as the caller, so row-level security decides what happens.
#pragma once

#include "backend/server/http_types.h"
#include "backend/server/rest_query.h"
#include "backend/server/server_context.h"

namespace zumbel::backend {

struct WorkerContext;

class RestService {
public:
    explicit RestService(ServerContext &context) : context_(context) { }
    // path: the part after "/rest/v1/".
    HttpResponse handle(const HttpRequest &request, const QString &path, WorkerContext &worker);

private:
    HttpResponse table(const HttpRequest &request, const RestRequest &parsed, const Catalog &catalog,
                       const Caller &caller, WorkerContext &worker);
    HttpResponse rpc(const HttpRequest &request, const RestRequest &parsed, const Catalog &catalog,
                     const Caller &caller, WorkerContext &worker);

    ServerContext &context_;
};

} // namespace zumbel::backend
