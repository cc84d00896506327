#include "backend/server/schema_reloader.h"

#include "backend/server/pg_connection.h"

#include <QSocketNotifier>
#include <libpq-fe.h>

namespace zumbel::backend {

SchemaReloader::SchemaReloader(std::unique_ptr<PgConnection> conn, std::function<void(PgConnection &)> reload,
                               QObject *parent)
    : QObject(parent), conn_(std::move(conn)), reload_(std::move(reload))
{
    conn_->exec("listen pgrst");
    notifier_ = new QSocketNotifier(PQsocket(conn_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SchemaReloader::drain);
}

SchemaReloader::~SchemaReloader() = default;

void SchemaReloader::drain()
{
    if (!PQconsumeInput(conn_->raw())) {
        qWarning("schema reload listener lost its connection");
        notifier_->setEnabled(false);
        return;
    }
    bool reload = false;
    while (PGnotify *n = PQnotifies(conn_->raw())) {
        const QByteArray payload(n->extra);
        if (payload.isEmpty() || payload == "reload schema")
            reload = true;
        PQfreemem(n);
    }
    if (!reload)
        return;
    try {
        reload_(*conn_);
        qInfo("schema reloaded");
    } catch (const std::exception &e) {
        qWarning("schema reload failed: %s", e.what());
    }
}

} // namespace zumbel::backend

#include "moc_schema_reloader.cpp"
