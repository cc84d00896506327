// The "photos" function: stores uploaded photos and avatars and hands out
// signed links to them. The caller is the account of the body's "user_token"
// (the request itself carries only the publishable key). A refusal stores
// nothing.
#pragma once

#include "backend/server/function_requests.h"
#include "backend/server/http_types.h"
#include "backend/server/object_store.h"
#include "backend/server/server_context.h"

#include <QJsonObject>

namespace zumbel::backend {

struct WorkerContext;
class PgConnection;

class PhotosFunction {
public:
    explicit PhotosFunction(ServerContext &context) : context_(context), store_(context) { }
    HttpResponse handle(const HttpRequest &request, WorkerContext &worker);

private:
    HttpResponse upload(const QJsonObject &body, const Caller &caller, PgConnection &conn);
    HttpResponse url(const QJsonObject &body, const Caller &caller, PgConnection &conn);
    HttpResponse avatarUpload(const QJsonObject &body, const Caller &caller, PgConnection &conn);
    HttpResponse avatarUrl(const QJsonObject &body, const Caller &caller, PgConnection &conn);

    ServerContext &context_;
    ObjectStore store_;
};

} // namespace zumbel::backend
