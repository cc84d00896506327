#include "backend/server/schema_reloader.h"

#include "backend/server/pg_connection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>

namespace zumbel::backend {

namespace {

constexpr int kRelistenIntervalMs = 1000;

} // namespace

SchemaReloader::SchemaReloader(std::unique_ptr<PgConnection> conn,
                               std::function<std::unique_ptr<PgConnection>()> connect,
                               std::function<void(PgConnection &)> reload, QObject *parent)
    : QObject(parent), connect_(std::move(connect)), reload_(std::move(reload)), retry_(new QTimer(this))
{
    retry_->setSingleShot(true);
    retry_->setInterval(kRelistenIntervalMs);
    QObject::connect(retry_, &QTimer::timeout, this, &SchemaReloader::reconnect);
    listen(std::move(conn));
}

SchemaReloader::~SchemaReloader() = default;

void SchemaReloader::listen(std::unique_ptr<PgConnection> conn)
{
    conn->exec("listen pgrst");
    conn_ = std::move(conn);
    notifier_ = new QSocketNotifier(PQsocket(conn_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SchemaReloader::drain);
}

void SchemaReloader::drain()
{
    if (!PQconsumeInput(conn_->raw()))
        return lost();
    bool reload = false;
    while (PGnotify *n = PQnotifies(conn_->raw())) {
        const QByteArray payload(n->extra);
        if (payload.isEmpty() || payload == "reload schema")
            reload = true;
        PQfreemem(n);
    }
    if (reload)
        this->reload();
}

void SchemaReloader::reload()
{
    try {
        reload_(*conn_);
        qInfo("schema reloaded");
    } catch (const std::exception &e) {
        qWarning("schema reload failed: %s", e.what());
    }
    if (conn_->isBroken())
        lost();
}

void SchemaReloader::lost()
{
    qWarning("schema reload listener lost its connection");
    // Off before the event loop looks at the socket libpq has closed; it may
    // be the notifier whose signal runs this.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    conn_.reset();
    retry_->start();
}

void SchemaReloader::reconnect()
{
    try {
        listen(connect_());
    } catch (const std::exception &) {
        retry_->start();
        return;
    }
    qInfo("schema reload listener connected again");
    reload();
}

} // namespace zumbel::backend

#include "moc_schema_reloader.cpp"
