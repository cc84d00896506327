#include "backend/server/api_router.h"

#include "backend/server/api_error.h"

namespace zumbel::backend {

ApiRouter::ApiRouter(std::shared_ptr<ServerContext> context)
    : context_(std::move(context)), auth_(*context_), rest_(*context_)
{
}

HttpResponse ApiRouter::handle(const HttpRequest &request, WorkerContext &worker)
{
    if (request.body.size() > kMaxBodyBytes)
        return ApiError(413, QStringLiteral("PGRST413"), QStringLiteral("Payload Too Large"),
                        QStringLiteral("The request body is larger than %1 bytes").arg(kMaxBodyBytes))
            .response();
    if (request.method == "OPTIONS")
        return HttpResponse::empty(204);
    const QString &path = request.path;
    if (path.startsWith(QLatin1String("/rest/v1/")))
        return rest_.handle(request, path.mid(9), worker);
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return auth_.handle(request, path.mid(9), worker);
    if (path.startsWith(QLatin1String("/functions/v1/"))) {
        try {
            requireApiKey(request, *context_);
        } catch (const ApiError &e) {
            return e.response();
        }
        return HttpResponse::json(404, QByteArray(R"({"code":"NOT_FOUND","message":"Requested function was not found"})"));
    }
    return HttpResponse::json(404, QByteArray(R"({"message":"no Route matched with those values"})"));
}

} // namespace zumbel::backend
