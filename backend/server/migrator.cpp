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
    QString text = QStringLiteral("%1: %2 (%3)").arg(QFileInfo(path).fileName(), e.message(), e.sqlState());
    if (!e.detail().isEmpty())
        text += QStringLiteral("\n") + e.detail();
    return std::runtime_error(text.toStdString());
}

} // namespace

QStringList Migrator::apply(PgConnection &admin, const QString &sqlDir)
{
    admin.execScript("create schema if not exists private;"
                     "create table if not exists private.schema_migrations ("
                     " name text primary key, applied_at timestamptz not null default now())");
    QStringList applied;
    const QStringList files = QDir(sqlDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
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

void Migrator::setAuthenticatorPassword(PgConnection &admin, const QByteArray &password)
{
    // format(%L) quotes the value; the statement text comes from the server.
    const PgResult r = admin.exec("select format('alter role authenticator with login password %L', $1::text)",
                                  {PgParam::text(password)});
    admin.execScript(r.bytes(0, 0));
}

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
