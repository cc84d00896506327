// Start-up and shutdown of the whole stand-in: data directory, database,
// migrations, catalog, optional demo seed, HTTP front.
#pragma once

#include "backend/server/server_options.h"

#include <QObject>
#include <memory>

namespace zumbel::backend {

class ClusterManager;
class HttpServer;
class PgConnection;
struct ServerContext;
class SchemaReloader;
class RealtimeHub;

class BackendApp : public QObject {
    Q_OBJECT
public:
    explicit BackendApp(ServerOptions options, QObject *parent = nullptr);
    ~BackendApp() override;

    // Everything up to serving; prints the start-up lines. Throws on failure.
    void start();
    void stop();

private:
    QString runtimeInfoFile() const;
    void writeRuntimeInfo();

    ServerOptions options_;
    QByteArray adminHost_;
    QByteArray adminPort_;
    QByteArray adminDb_;
    std::shared_ptr<ServerContext> context_;
    ClusterManager *cluster_ = nullptr;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<SchemaReloader> reloader_;
    std::unique_ptr<RealtimeHub> realtime_;
};

} // namespace zumbel::backend
