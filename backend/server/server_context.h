// Settings and shared state every request handler reads.
#pragma once

#include "backend/server/catalog.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

namespace zumbel::backend {

struct HttpRequest;
class PgConnection;
struct PgStatement;

// The catalog, swapped whole when it is reloaded.
class CatalogHolder {
public:
    std::shared_ptr<const Catalog> get() const
    {
        QMutexLocker lock(&mutex_);
        return catalog_;
    }
    void set(std::shared_ptr<const Catalog> catalog)
    {
        QMutexLocker lock(&mutex_);
        catalog_ = std::move(catalog);
    }

private:
    mutable QMutex mutex_;
    std::shared_ptr<const Catalog> catalog_;
};

struct ServerContext {
    QByteArray publishableKey;
    QByteArray jwtSecret;
    int jwtExpirySeconds = 3600;
    QString apiUrl;
    CatalogHolder catalog;
    QString storageDir; // stored objects, named by their keys
    QByteArray urlSigningKey; // signs the storage links
    int signedUrlSeconds = 900; // lifetime of a storage link
    int realtimeTimeoutSeconds = 60; // a socket silent this long is closed
    int realtimePruneSeconds = 60; // how often old changes are deleted
};

// Who a request runs as: the database role and the claims SQL sees.
struct Caller {
    QString role; // anon | authenticated | service_role
    QJsonObject claims;
    QByteArray claimsJson;
    bool authenticated() const { return role != QLatin1String("anon"); }
    // The signed-in account's id (the "sub" claim); empty for anon and service.
    QString userId() const;
};

// Checks the apikey header and the bearer token of a /rest or /functions request;
// throws ApiError 401 when either is missing or invalid.
Caller resolveCaller(const HttpRequest &request, const ServerContext &context);
// The caller a token stands for: the publishable key is anon, a valid JWT
// its role. An expired token still counts for graceSeconds. Throws ApiError 401.
Caller callerForToken(const QByteArray &token, const ServerContext &context, qint64 graceSeconds = 0);
// Only checks that the apikey header is valid (the /auth endpoints).
void requireApiKey(const HttpRequest &request, const ServerContext &context);
// Begins a transaction as caller: role switch plus request claims.
void beginAs(PgConnection &conn, const Caller &caller, bool readOnly);
// The statements beginAs runs, to be sent with others at once.
std::vector<PgStatement> beginAsStatements(const Caller &caller, bool readOnly);

} // namespace zumbel::backend
