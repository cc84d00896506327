// A PostgreSQL cluster of a test's own, standing in for a server a school
// already runs: initdb into a fresh folder under /tmp (its Unix socket lives
// there too), TCP on 127.0.0.1 at a free port with password logins, trust on
// the socket for the superuser "postgres". As root it runs as the postgres
// account. pg_ctl detaches the server, so it lives on until stop(), also
// after the process that started it has ended.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace zumbel::backend {
class PgConnection;
}

namespace zumbel::test {

struct PgTestCluster {
    QString dir;
    int port = 0;

    static PgTestCluster create();
    // Fast shutdown; removes dir.
    void stop() const;
    // Fast shutdown, which ends every session, and a start with the same options.
    void restart() const;
    // A session of the superuser over the Unix socket.
    std::unique_ptr<backend::PgConnection> superuser(const QByteArray &database = "postgres") const;
    // Runs SQL as the superuser over the Unix socket.
    void superuserSql(const QByteArray &sql, const QByteArray &database = "postgres") const;
    // A role with LOGIN and CREATEROLE owning a new database, as managed
    // services hand out; returns its URL over TCP.
    QByteArray createOwnedDatabase(const QByteArray &role, const QByteArray &password,
                                   const QByteArray &database) const;
    QByteArray url(const QByteArray &role, const QByteArray &password, const QByteArray &database) const;

    QJsonObject toJson() const;
    static PgTestCluster fromJson(const QJsonObject &o);
};

// The one-time role file a database administrator runs.
QString clusterRolesFile();

} // namespace zumbel::test
