/*
 * Brings the server up in one fixed sequence and takes it down in roughly the reverse one. An
 * admin session, to a database cluster started here or to the one named by a URL, prepares roles,
 * schema and optional demo rows and is then closed. Later sessions log in as "authenticator"
 * through small connection factories handed to the HTTP server, the realtime hub and the schema
 * reloader. These parts share one ServerContext, filled in before the hub and the router receive
 * it. A non-empty apiUrl in it marks that listening succeeded, which stop() relies on.
 */
#include "backend/server/backend_app.h"

#include "backend/server/api_router.h"
#include "backend/server/cluster_manager.h"
#include "backend/server/connection_tally.h"
#include "backend/server/data_dir_secrets.h"
#include "backend/server/demo_seeder.h"
#include "backend/server/http_server.h"
#include "backend/server/migrator.h"
#include "backend/server/object_store.h"
#include "backend/server/pg_connection.h"
#include "backend/server/realtime_hub.h"
#include "backend/server/schema_reloader.h"
#include "backend/server/server_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QWebSocket>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zumbel::backend {

namespace {

void prepareDataDir(const QString &dir)
{
    // An existing directory is taken as it is, its mode included.
    if (QDir(dir).exists())
        return;
    // mkdir below makes a single level, so the parents come first. absolutePath() drops a trailing
    // slash: "/srv/data/" gives the parent "/srv", not "/srv/data".
    const QString parent = QFileInfo(QDir(dir).absolutePath()).path();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create " + parent.toStdString());
    // Under root the cluster inside it runs as another user, which must be able
    // to pass through (not list) this directory.
    const mode_t mode = ::geteuid() == 0 ? 0711 : 0700;
    // The umask cuts bits from mkdir's mode: under umask 077, 0711 would come out as 0700 and shut
    // the cluster's user out. The chmod that follows sets the exact mode.
    if (::mkdir(QFile::encodeName(dir).constData(), mode) != 0)
        throw std::runtime_error("cannot create " + dir.toStdString());
    ::chmod(QFile::encodeName(dir).constData(), mode);
}

// Flushed at once, since stdout is block-buffered when it is a pipe and a waiting parent process
// would not see the line.
void print(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

BackendApp::BackendApp(ServerOptions options, QObject *parent) : QObject(parent), options_(std::move(options)) { }

BackendApp::~BackendApp()
{
    stop();
}

void BackendApp::start()
{
    prepareDataDir(options_.dataDir);
    const DataDirSecrets secrets = DataDirSecrets::loadOrCreate(options_.dataDir);

    std::unique_ptr<PgConnection> admin;
    ConnParams base;
    // base stays empty for the own cluster and is filled further down from what the admin session
    // reports; with a URL it comes from the URL itself.
    if (options_.databaseUrl.isEmpty()) {
        // Owned through the QObject parent, hence the raw pointer: it outlives stop(), which the
        // destructor calls.
        cluster_ = new ClusterManager(options_.dataDir, secrets.adminPassword, this);
        connect(cluster_, &ClusterManager::crashed, this, [] {
            qCritical("the database server stopped unexpectedly");
            QCoreApplication::exit(1);
        });
        cluster_->start();
        admin = PgConnection::open(cluster_->adminParams());
    } else {
        const QByteArray url = options_.databaseUrl.toUtf8();
        admin = PgConnection::openUrl(url);
        base = PgConnection::serverParams(url);
    }
    // Copied now because the admin session is closed before writeRuntimeInfo() needs them.
    adminHost_ = admin->info("host");
    adminPort_ = admin->info("port");
    adminDb_ = admin->info("dbname");
    if (base.empty())
        base = {{"host", adminHost_}, {"port", adminPort_}, {"dbname", adminDb_}};

    const QString storageDir = QDir(options_.dataDir).filePath(QStringLiteral("storage"));
    if (!QDir(storageDir).exists() && ::mkdir(QFile::encodeName(storageDir).constData(), 0700) != 0)
        throw std::runtime_error("cannot create " + storageDir.toStdString());
    QStringList demoLines;
    {
        // The block ends the lock before admin.reset() closes the connection it was built on.
        // Inside, the order counts: roles before migrations, and the seed last, when its tables
        // exist.
        const SetupLock lock(*admin);
        Migrator::ensureClusterRoles(*admin, options_.sqlDir);
        const QStringList applied = Migrator::apply(*admin, options_.sqlDir);
        for (const QString &name : applied)
            qInfo("migration applied: %s", qPrintable(name));
        // Must precede the first sessionOf() connection, which logs in with this password.
        Migrator::setAuthenticatorPassword(*admin, secrets.authenticatorPassword);
        if (options_.seedDemo)
            demoLines = DemoSeeder::seed(*admin, options_.seedDir, storageDir);
    }
    admin.reset();

    const QString zone = options_.timeZone;
    ConnParams params = base;
    params.push_back({"user", "authenticator"});
    params.push_back({"password", secrets.authenticatorPassword});
    // Each kind of session names itself, for whoever reads pg_stat_activity.
    auto sessionOf = [params, zone](const QByteArray &name) {
        // Everything is captured by value, as the factories go to objects that live on after
        // start() has returned.
        return [params, zone, name]() {
            ConnParams named = params;
            named.push_back({"application_name", name});
            auto conn = PgConnection::open(named);
            // The session zone decides how a time without an offset is read, and
            // the offset instants are written with.
            conn->exec("select set_config('TimeZone', $1, false)", {PgParam::text(zone)});
            return conn;
        };
    };
    const auto connectAs = sessionOf("zumbel_backend");
    const auto connectSchema = sessionOf("zumbel_backend schema");

    context_ = std::make_shared<ServerContext>();
    context_->publishableKey = options_.publishableKey.toUtf8();
    context_->jwtSecret = secrets.jwtSecret;
    context_->jwtExpirySeconds = options_.jwtExpirySeconds;
    context_->storageDir = storageDir;
    context_->urlSigningKey = ObjectStore::signingKeyFor(secrets.jwtSecret);
    context_->signedUrlSeconds = options_.signedUrlSeconds;
    context_->realtimeTimeoutSeconds = options_.realtimeTimeoutSeconds;
    context_->realtimePruneSeconds = options_.realtimePruneSeconds;
    // One session serves twice: it loads the first catalog here and is then moved into the
    // reloader, so it must not be used below that point.
    auto reloadConn = connectSchema();
    context_->catalog.set(Catalog::load(*reloadConn));
    realtime_ = std::make_unique<RealtimeHub>(*context_, sessionOf("zumbel_backend realtime"));
    realtime_->start();
    auto context = context_;
    // A plain pointer for the lambdas; realtime_ keeps the ownership, so the HTTP server has to be
    // gone before realtime_ is reset.
    RealtimeHub *hub = realtime_.get();
    reloader_ = std::make_unique<SchemaReloader>(std::move(reloadConn), connectSchema,
                                                 [context, hub](PgConnection &conn) {
                                                     context->catalog.set(Catalog::load(conn));
                                                     hub->reloadTables(conn);
                                                 });

    // A positive option is used unchanged; otherwise the core count is held between 4 and 16, so 2
    // cores give 4 workers and 32 give 16.
    const int workers = options_.workers > 0 ? options_.workers : std::clamp(QThread::idealThreadCount(), 4, 16);
    // Each connection is a descriptor; the usual soft limit (1,024) is far
    // below what the realtime crowds take.
    const qint64 descriptors = raiseDescriptorLimit();
    const int connectionsPerAddress = options_.connectionsPerAddress > 0 ? options_.connectionsPerAddress
                                                                         : defaultConnectionsPerAddress(descriptors);
    // Shared with the handler lambda, which keeps the router alive once this local is gone.
    auto router = std::make_shared<ApiRouter>(context_);
    http_ = std::make_unique<HttpServer>(
        [router](const HttpRequest &r, WorkerContext &w) { return router->handle(r, w); },
        [hub](std::unique_ptr<QWebSocket> socket, WorkerContext &w) { hub->accept(std::move(socket), w); }, connectAs,
        workers, connectionsPerAddress);
    const quint16 port = http_->start(options_.port);
    if (port == 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                                 http_->errorString().toStdString());
    // Built from the port start() returned, not from the option. From here on stop() removes
    // server.json.
    context_->apiUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Done before printing, so that whoever waits for the "API URL" line does not look for the
    // file too early.
    writeRuntimeInfo();
    print(QStringLiteral("API URL: %1").arg(context_->apiUrl));
    print(QStringLiteral("Publishable key: %1").arg(options_.publishableKey));
    for (const QString &line : demoLines)
        print(line);
}

QString BackendApp::runtimeInfoFile() const
{
    return QDir(options_.dataDir).filePath(QStringLiteral("server.json"));
}

void BackendApp::writeRuntimeInfo()
{
    // For local tools (the test fixture): where the server and its database listen.
    QJsonObject info{{QStringLiteral("api_url"), context_->apiUrl},
                     {QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())},
                     {QStringLiteral("database_host"), QString::fromUtf8(adminHost_)},
                     {QStringLiteral("database_port"), QString::fromUtf8(adminPort_)},
                     {QStringLiteral("database_name"), QString::fromUtf8(adminDb_)}};
    // NewOnly refuses an existing file, so one left by an earlier run has to go first. Creating it
    // anew also gives it the owner-only permissions from the start.
    QFile::remove(runtimeInfoFile());
    QFile out(runtimeInfoFile());
    if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        out.write(QJsonDocument(info).toJson());
}

void BackendApp::stop()
{
    // A start that failed before listening has written no server.json, so one already there is
    // left alone. The null checks let this run after such a partial start, and again from the
    // destructor.
    if (context_ && !context_->apiUrl.isEmpty())
        QFile::remove(runtimeInfoFile());
    if (http_)
        http_->shutdown();
    http_.reset();
    // After the workers: their realtime connections detach from the hub.
    realtime_.reset();
    reloader_.reset();
    // Last, once the parts that hold database sessions have been torn down.
    if (cluster_)
        cluster_->stop();
}

} // namespace zumbel::backend

#include "moc_backend_app.cpp"
