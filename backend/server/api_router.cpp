/*
 * Takes a request through a fixed run of checks and hands it to the service whose path prefix
 * matches, with the prefix cut off. The body size comes first, then websocket upgrades, then
 * OPTIONS, and a path that matches nothing gets 404. handle() wraps route() so that a database
 * session lost in any service ends in one common answer, while other exceptions pass on to the
 * caller.
 */
#include "backend/server/api_router.h"

#include "backend/server/api_error.h"
#include "backend/server/pg_connection.h"
#include "backend/server/realtime_hub.h"

namespace zumbel::backend {

// The services are built from *context_ because the parameter has been moved from by then. This
// relies on context_ being declared before them.
ApiRouter::ApiRouter(std::shared_ptr<ServerContext> context)
    : context_(std::move(context)), auth_(*context_), rest_(*context_), functions_(*context_), store_(*context_)
{
}

HttpResponse ApiRouter::handle(const HttpRequest &request, WorkerContext &worker)
{
    try {
        return route(request, worker);
    } catch (const PgError &e) {
        // The services leave a lost session to be answered here, whatever
        // their own error bodies.
        if (!e.sessionLost())
            throw;
        qWarning("database session lost: %s", qPrintable(e.message()));
        return ApiError::tryAgain().response();
    }
}

HttpResponse ApiRouter::route(const HttpRequest &request, WorkerContext &worker)
{
    const QString &path = request.path;
    const bool function = path.startsWith(QLatin1String("/functions/v1/"));
    const qsizetype limit = maxBodyBytes(path);
    if (request.body.size() > limit)
        return ApiError::payloadTooLarge(limit).response();
    if (request.asksWebSocketUpgrade()) {
        if (request.method != "GET")
            return HttpResponse::json(400, QByteArray(R"({"message":"a websocket upgrade is a GET request"})"));
        // Without a key the websocket layer would drop the request unanswered.
        if (request.header("sec-websocket-key").trimmed().isEmpty())
            return HttpResponse::json(400, QByteArray(R"({"message":"Sec-WebSocket-Key is missing"})"));
        HttpResponse refusal;
        if (RealtimeHub::checkUpgrade(path, request.query, request.header("apikey"), *context_, &refusal))
            return HttpResponse::empty(101);
        return refusal;
    }
    // Answered ahead of the services, so the API key check in AuthService does not run for it.
    if (request.method == "OPTIONS")
        return HttpResponse::empty(204);
    // The number is the length of the prefix: /rest/v1/ has 9 characters, so /rest/v1/orders
    // reaches the service as orders. A changed prefix needs its number changed too.
    if (path.startsWith(QLatin1String("/rest/v1/")))
        return rest_.handle(request, path.mid(9), worker);
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return auth_.handle(request, path.mid(9), worker);
    if (function)
        return functions_.handle(request, path.mid(14), worker);
    if (path.startsWith(QLatin1String("/storage/v1/object/sign/")))
        return store_.serve(request, path.mid(24));
    return HttpResponse::json(404, QByteArray(R"({"message":"no Route matched with those values"})"));
}

} // namespace zumbel::backend
