/*
 * Brings a database up to date from SQL files over an admin connection. Each file runs through
 * inTransaction, and a PgError comes out as a runtime_error that names the file. apply records a
 * file in private.schema_migrations within the file's own transaction, so a rerun goes on where a
 * failed one stopped. The Migrator functions do not take SetupLock themselves; holding it around
 * them is up to the caller.
 */
#include "backend/server/migrator.h"

#include "backend/server/pg_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace zumbel::backend {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

std::runtime_error fileError(const QString &path, const PgError &e)
{
    // Gives for example "002_tables.sql: syntax error (42601)". The three-argument arg() fills all
    // places in one pass, so a "%1" inside the server's message stays as it is.
    QString text = QStringLiteral("%1: %2 (%3)").arg(QFileInfo(path).fileName(), e.message(), e.sqlState());
    if (!e.detail().isEmpty())
        text += QStringLiteral("\n") + e.detail();
    return std::runtime_error(text.toStdString());
}

// Any fixed number; only stand-ins ask for it.
constexpr auto kSetupLockKey = "7385734421091";

} // namespace

// Waits until no other session holds the lock. It belongs to the session, not to a transaction, so
// it outlasts commits and must be released over the same connection, which has to outlive this
// object.
SetupLock::SetupLock(PgConnection &admin) : admin_(admin)
{
    admin_.exec("select pg_advisory_lock($1::bigint)", {PgParam::text(QByteArray(kSetupLockKey))});
}

SetupLock::~SetupLock()
{
    // A broken connection has dropped the lock with the session.
    try {
        admin_.exec("select pg_advisory_unlock($1::bigint)", {PgParam::text(QByteArray(kSetupLockKey))});
    } catch (const PgError &) {
    }
}

QString Migrator::clusterRolesFile(const QString &sqlDir)
{
    return QFileInfo(QDir(sqlDir).filePath(QStringLiteral("admin/cluster_roles.sql"))).absoluteFilePath();
}

void Migrator::ensureClusterRoles(PgConnection &admin, const QString &sqlDir)
{
    const QString path = clusterRolesFile(sqlDir);
    if (!QFileInfo::exists(path))
        return;
    const QByteArray sql = readFile(path);
    try {
        inTransaction(admin, [&] { admin.execScript(sql); });
    } catch (const PgError &e) {
        // 42501 is insufficient_privilege and gets instructions for a superuser; other errors are
        // reported as they came.
        if (e.sqlState() != QLatin1String("42501"))
            throw fileError(path, e);
        // Needs the failed transaction to be over: inside it the server would refuse further
        // queries.
        const QString user = admin.exec("select current_user").text(0, 0);
        throw std::runtime_error(
            QStringLiteral("the cluster-wide roles of %1 are missing and %2 may not create them (%3); "
                           "have a superuser run that file once, e.g. psql -f %1")
                .arg(path, user, e.message())
                .toStdString());
    }
}

QStringList Migrator::apply(PgConnection &admin, const QString &sqlDir)
{
    admin.execScript("create schema if not exists private;"
                     "create table if not exists private.schema_migrations ("
                     " name text primary key, applied_at timestamptz not null default now())");
    QStringList applied;
    // Names sort as text, so 10_x.sql would run before 2_x.sql. Subdirectories are not entered,
    // which keeps admin/ out.
    const QStringList files = QDir(sqlDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        // Only the name is compared: a recorded file that is edited later does not run again.
        if (admin.exec("select 1 from private.schema_migrations where name = $1", {PgParam::text(name)}).rows() > 0)
            continue;
        const QString path = QDir(sqlDir).filePath(name);
        const QByteArray sql = readFile(path);
        try {
            inTransaction(admin, [&] {
                admin.execScript(sql);
                admin.exec("insert into private.schema_migrations (name) values ($1)", {PgParam::text(name)});
            });
        } catch (const PgError &e) {
            throw fileError(path, e);
        }
        applied << name;
    }
    return applied;
}

// Two steps, because ALTER ROLE takes no bind parameters: the first query only returns the
// finished statement, the second runs it.
void Migrator::setAuthenticatorPassword(PgConnection &admin, const QByteArray &password)
{
    // format(%L) quotes the value; the statement text comes from the server.
    const PgResult r = admin.exec("select format('alter role authenticator with login password %L', $1::text)",
                                  {PgParam::text(password)});
    admin.execScript(r.bytes(0, 0));
}

// Leaves no record, unlike apply, so each call runs the file again.
void Migrator::runFile(PgConnection &admin, const QString &path)
{
    const QByteArray sql = readFile(path);
    try {
        inTransaction(admin, [&] { admin.execScript(sql); });
    } catch (const PgError &e) {
        throw fileError(path, e);
    }
}

} // namespace zumbel::backend
