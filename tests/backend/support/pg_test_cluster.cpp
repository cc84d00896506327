/*
 * Builds a throwaway PostgreSQL cluster by running initdb and pg_ctl, and opens connections to it.
 * create() makes the folder, initialises it and starts the server; superuser() then connects
 * through the socket in that folder, while url() describes the TCP way in for roles with a
 * password. The folder and the port are the whole state, so toJson() and fromJson() can pass a
 * cluster to another process, which can then restart or stop it. Server programs go through
 * runAsOwner(), which changes to the postgres account when the caller is root. A cluster that
 * create() has returned runs until stop() is called.
 */
#include "tests/backend/support/pg_test_cluster.h"

#include "backend/server/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

#ifndef ZUMBEL_CLUSTER_ROLES_SQL
#error "ZUMBEL_CLUSTER_ROLES_SQL must name backend/sql/admin/cluster_roles.sql"
#endif

namespace zumbel::test {

namespace {

// PostgreSQL refuses root: under root the cluster belongs to "postgres".
const passwd *clusterAccount()
{
    // nullptr means that no change of account is needed and the cluster belongs to the current
    // user.
    if (::geteuid() != 0)
        return nullptr;
    const passwd *entry = ::getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("running as root, but there is no postgres account to run a cluster as");
    return entry;
}

// Asks pg_config for the folder because initdb and pg_ctl are often not on the PATH. trimmed()
// drops the newline that ends its output.
QString binDir()
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (!config.waitForFinished(30000) || config.exitCode() != 0)
        throw std::runtime_error("pg_config --bindir failed; is the PostgreSQL server package installed?");
    return QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
}

// Runs one PostgreSQL program to its end and throws with its merged output unless it exits with 0.
void runAsOwner(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The postgres account may have no access to the caller's current folder, so the program runs
    // in the temp folder.
    process.setWorkingDirectory(QDir::tempPath());
    if (const passwd *account = clusterAccount()) {
        // The ids are copied out because getpwnam() returns a pointer to static storage that a
        // later call may overwrite.
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;
        // Runs in the child between fork and exec. The order is fixed: after setuid() the process
        // may no longer change its groups. If a step fails, the child exits with 127 rather than
        // run as root, and the check below reports it.
        process.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
    }
    process.start(binDir() + u'/' + program, arguments);
    // The 120 s here exceed the 60 s that create() and restart() give pg_ctl with -t, so pg_ctl
    // gives up first and can say why.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

// Port 0 makes the system pick a free one. The probe closes on return, so the number is free at
// that moment but not reserved.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

} // namespace

QString clusterRolesFile()
{
    return QStringLiteral(ZUMBEL_CLUSTER_ROLES_SQL);
}

PgTestCluster PgTestCluster::create()
{
    PgTestCluster cluster;
    const QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zumbel-test-pg-XXXXXX"));
    // mkdtemp() writes the chosen name over the XXXXXX in place, so it needs a writable buffer.
    QByteArray path = pattern;
    if (!::mkdtemp(path.data()))
        throw std::runtime_error("cannot create a folder for a test cluster");
    cluster.dir = QFile::decodeName(path);
    // mkdtemp() makes the folder accessible to its owner alone, so under root the postgres account
    // could not enter it without this change of owner.
    if (const passwd *account = clusterAccount()) {
        if (::chown(path.constData(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot hand the test cluster's folder to the postgres account");
    }
    try {
        const QString data = cluster.dir + QStringLiteral("/data");
        // initdb gets no password for the superuser, so with scram on TCP that role can log in
        // just through the socket, where trust applies.
        runAsOwner(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                    QStringLiteral("--no-sync")});
        // Another program may take the probed port first: try a few.
        for (int attempt = 1;; ++attempt) {
            cluster.port = freePort();
            // The socket goes into the cluster's own folder, where superuser() looks for it.
            // Turning off fsync and its companions buys speed at the price of data after a crash,
            // which a throwaway cluster can bear.
            const QString options = QStringLiteral(
                                        "-c listen_addresses=127.0.0.1 -c port=%1 -c unix_socket_directories=%2 "
                                        "-c fsync=off -c synchronous_commit=off -c full_page_writes=off")
                                        .arg(cluster.port)
                                        .arg(cluster.dir);
            try {
                runAsOwner(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), data, QStringLiteral("-l"),
                            cluster.dir + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                            QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")});
                break;
            } catch (const std::exception &) {
                // Attempts 1 and 2 swallow the error and go round again with a new port; the third
                // passes it to the outer handler, which removes the folder.
                if (attempt == 3)
                    throw;
            }
        }
    } catch (...) {
        cluster.stop();
        throw;
    }
    return cluster;
}

void PgTestCluster::stop() const
{
    // QDir takes an empty path as the current folder, so without this return a cluster that was
    // never created would have the removal below wipe the working directory.
    if (dir.isEmpty())
        return;
    const QString data = dir + QStringLiteral("/data");
    // The server keeps postmaster.pid while it runs. Without it there is nothing to shut down, as
    // when initdb failed. A failed shutdown is ignored and the folder is removed all the same.
    if (QFile::exists(data + QStringLiteral("/postmaster.pid"))) {
        try {
            runAsOwner(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                        QStringLiteral("stop")});
        } catch (const std::exception &) {
        }
    }
    QDir(dir).removeRecursively();
}

void PgTestCluster::restart() const
{
    // pg_ctl starts it again with the options of the last start.
    runAsOwner(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-l"),
                dir + QStringLiteral("/server.log"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("restart")});
}

std::unique_ptr<backend::PgConnection> PgTestCluster::superuser(const QByteArray &database) const
{
    // A host that starts with a slash is a socket folder to libpq. The port is still needed, as it
    // is part of the socket's file name.
    return backend::PgConnection::open({{"host", QFile::encodeName(dir)},
                                        {"port", QByteArray::number(port)},
                                        {"user", "postgres"},
                                        {"dbname", database}});
}

void PgTestCluster::superuserSql(const QByteArray &sql, const QByteArray &database) const
{
    superuser(database)->execScript(sql);
}

QByteArray PgTestCluster::createOwnedDatabase(const QByteArray &role, const QByteArray &password,
                                              const QByteArray &database) const
{
    // Names and passwords come from the tests themselves (letters, digits, - and _).
    superuserSql("create role " + role + " login createrole password '" + password + "'");
    // The role must exist before it can own the database. This is a separate call because
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, and several statements sent
    // together count as one.
    superuserSql("create database " + database + " owner " + role);
    return url(role, password, database);
}

QByteArray PgTestCluster::url(const QByteArray &role, const QByteArray &password, const QByteArray &database) const
{
    // The parts go in unescaped: a '/', ':' or '@' in one of them would change where the URL is
    // split.
    return "postgresql://" + role + ':' + password + "@127.0.0.1:" + QByteArray::number(port) + '/' + database;
}

QJsonObject PgTestCluster::toJson() const
{
    return {{QStringLiteral("dir"), dir}, {QStringLiteral("port"), port}};
}

PgTestCluster PgTestCluster::fromJson(const QJsonObject &o)
{
    // The values follow the order of the struct's fields, dir and then port. Missing keys give an
    // empty dir and port 0, which stop() treats as no cluster.
    return {o.value(QStringLiteral("dir")).toString(), o.value(QStringLiteral("port")).toInt()};
}

} // namespace zumbel::test
