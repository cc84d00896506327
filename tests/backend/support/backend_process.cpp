/*
 * Runs zumbel_backend as a detached process and learns from its log and data dir how to reach it.
 * launch() yields a pid, awaitServing() polls the log for the URL and key and mints a service_role
 * token; start() then loads the test schema, while startBeside() reuses the database and secrets
 * of a backend already running. The admin helpers and mintToken() hold no state: each call reads
 * the JSON files in the data dir again, so another process that knows the folder can use them too.
 * writeInfo() and readInfo() hand a BackendInfo from one process to the next, and stop() needs no
 * more than its pid.
 */
#include "tests/backend/support/backend_process.h"

#include "backend/server/data_dir_secrets.h"
#include "backend/server/jwt.h"
#include "backend/server/pg_connection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>

#ifndef ZUMBEL_BACKEND_BINARY
#error "ZUMBEL_BACKEND_BINARY must name the zumbel_backend program"
#endif

namespace zumbel::test {

namespace {

// Throws when the file cannot be opened. Text that is not a JSON object gives an empty object
// instead, so callers then see empty strings for their keys.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool alive(qint64 pid)
{
    // Signal 0 delivers nothing and just tests whether the process can be signalled. The lower
    // bound matters because kill() takes 0 and negative numbers as process groups, and 0 is the
    // pid of a BackendInfo that was never filled in.
    return pid > 1 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// Needs both server.json and secrets.json in dataDir. The port has to be stored there as a JSON
// string: toString() turns a JSON number into an empty string.
std::unique_ptr<backend::PgConnection> BackendProcess::openAdmin(const QString &dataDir)
{
    const QJsonObject server = readJson(QDir(dataDir).filePath(QStringLiteral("server.json")));
    const QJsonObject secrets = readJson(QDir(dataDir).filePath(QStringLiteral("secrets.json")));
    return backend::PgConnection::open(
        {{"host", server.value(QStringLiteral("database_host")).toString().toUtf8()},
         {"port", server.value(QStringLiteral("database_port")).toString().toUtf8()},
         {"dbname", server.value(QStringLiteral("database_name")).toString().toUtf8()},
         {"user", "zumbel_admin"},
         {"password", secrets.value(QStringLiteral("admin_password")).toString().toUtf8()}});
}

void BackendProcess::adminSql(const QString &dataDir, const QString &sql)
{
    openAdmin(dataDir)->execScript(sql.toUtf8());
}

QList<QStringList> BackendProcess::adminQuery(const QString &dataDir, const QString &sql)
{
    // The temporary connection is destroyed at the end of this statement, so the rows below are
    // read from the result alone.
    const backend::PgResult result = openAdmin(dataDir)->exec(sql.toUtf8());
    QList<QStringList> rows;
    for (int r = 0; r < result.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < result.columns(); ++c)
            row << result.text(r, c);
        rows << row;
    }
    return rows;
}

// Signs with the jwt_secret of this data dir. Backends that hold a copy of the same secrets.json,
// as after startBeside(), share that key.
QString BackendProcess::mintToken(const QString &dataDir, const QJsonObject &claims)
{
    const QJsonObject secrets = readJson(QDir(dataDir).filePath(QStringLiteral("secrets.json")));
    return QString::fromLatin1(
        backend::signJwt(claims, secrets.value(QStringLiteral("jwt_secret")).toString().toUtf8()));
}

qint64 BackendProcess::launch(const QString &dataDir, const QStringList &extraArgs)
{
    // The log lies beside dataDir, not in it, so the parent folder must exist before the process
    // starts, and emptying dataDir leaves the log alone.
    QDir().mkpath(QFileInfo(dataDir).path());
    const QString log = dataDir + QStringLiteral(".log");
    // awaitServing() takes the first key it finds in this log. Lines left from an earlier run
    // would give it an old URL and key.
    QFile::remove(log);
    QProcess process;
    process.setProgram(QStringLiteral(ZUMBEL_BACKEND_BINARY));
    // Port 0 lets the system choose a free port; the real one is known only from the "API URL: "
    // line in the log.
    process.setArguments(
        QStringList{QStringLiteral("--data-dir"), dataDir, QStringLiteral("--port"), QStringLiteral("0")} + extraArgs);
    // One file description for both streams, so neither overwrites the other.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(log);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        throw std::runtime_error("cannot start " ZUMBEL_BACKEND_BINARY);
    return pid;
}

// Polls every 50 ms until the log shows the publishable key. The key alone ends the loop, so the
// URL line has to be in the log by then.
BackendInfo BackendProcess::awaitServing(const QString &dataDir, qint64 pid)
{
    const QString log = dataDir + QStringLiteral(".log");
    BackendInfo info;
    info.dataDir = dataDir;
    info.pid = pid;
    QElapsedTimer timer;
    timer.start();
    while (info.publishableKey.isEmpty()) {
        // Each pass opens the log afresh and reads it from the top; a log that is not there yet
        // simply counts as not ready.
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                // The numbers passed to mid() are the lengths of the prefixes: "API URL: " has 9
                // characters, "Publishable key: " has 17. Change them together.
                if (line.startsWith("API URL: "))
                    info.apiUrl = QString::fromUtf8(line.mid(9)).trimmed();
                else if (line.startsWith("Publishable key: "))
                    info.publishableKey = QString::fromUtf8(line.mid(17)).trimmed();
            }
        }
        if (info.publishableKey.isEmpty()) {
            // A process that has ended fails at once; one that lives but prints no key gets 180 s.
            if (!alive(pid) || timer.elapsed() > 180000) {
                QFile f(log);
                f.open(QIODevice::ReadOnly);
                // Stopping comes before readAll() below, so the exception also carries what the
                // backend logs while shutting down.
                stop(pid);
                throw std::runtime_error("zumbel_backend did not start:\n" + f.readAll().toStdString());
            }
            QThread::msleep(50);
        }
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Signed here with the secret in dataDir, which must therefore exist once the backend serves.
    // The token lasts 7 * 24 * 3600 = 604800 seconds from now.
    info.serviceRoleKey = mintToken(dataDir,
                                    QJsonObject{{QStringLiteral("role"), QStringLiteral("service_role")},
                                                {QStringLiteral("iss"), QStringLiteral("zumbel-test")},
                                                {QStringLiteral("iat"), now},
                                                {QStringLiteral("exp"), now + 7 * 24 * 3600}});
    return info;
}

// The backend must serve before the schema goes in, because adminSql() depends on the files in its
// data dir and the last step asks its API for a table.
BackendInfo BackendProcess::start(const QString &dataDir, const QStringList &extraArgs, const QByteArray &adminUrl)
{
    QDir(dataDir).removeRecursively();
    const QStringList args = adminUrl.isEmpty()
        ? extraArgs
        : extraArgs + QStringList{QStringLiteral("--database-url"), QString::fromUtf8(adminUrl)};
    const BackendInfo info = awaitServing(dataDir, launch(dataDir, args));
    const qint64 pid = info.pid;

    QFile schema(QStringLiteral(ZUMBEL_TEST_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " ZUMBEL_TEST_SCHEMA_SQL);
    // The notify stands last in the script, so whoever reloads on it finds the new tables already
    // created.
    const QString schemaSql = QString::fromUtf8(schema.readAll()) + QStringLiteral("\nnotify pgrst, 'reload schema';");
    // With an adminUrl the schema is created by the role in that URL, not by the zumbel_admin
    // login that openAdmin() uses.
    if (adminUrl.isEmpty())
        adminSql(dataDir, schemaSql);
    else
        backend::PgConnection::openUrl(adminUrl)->execScript(schemaSql.toUtf8());
    // The reload is asynchronous: wait until the new tables answer.
    const Headers headers{{"apikey", info.publishableKey.toUtf8()},
                          {"Authorization", "Bearer " + info.serviceRoleKey.toUtf8()}};
    QElapsedTimer timer;
    timer.start();
    // limit=0 asks for no rows, so the status alone tells whether the table is known, even while
    // it is empty. After 30 s the backend is stopped and the start fails.
    while (httpCall(info.apiUrl, "GET", QStringLiteral("/rest/v1/zt_authors?limit=0"), {}, headers).status != 200) {
        if (timer.elapsed() > 30000) {
            stop(pid);
            throw std::runtime_error("the backend did not pick up the test schema");
        }
        QThread::msleep(50);
    }
    return info;
}

BackendInfo BackendProcess::startBeside(const QString &sharedDataDir, const QString &dataDir,
                                        const QStringList &extraArgs)
{
    const QJsonObject server = readJson(QDir(sharedDataDir).filePath(QStringLiteral("server.json")));
    const QJsonObject secrets = readJson(backend::DataDirSecrets::fileName(sharedDataDir));
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir);
    // The secrets must be in place before launch(), so that the new backend starts with them and
    // awaitServing() signs its token with the shared key. QFile::copy() does not overwrite, which
    // is why the folder is emptied first.
    if (!QFile::copy(backend::DataDirSecrets::fileName(sharedDataDir), backend::DataDirSecrets::fileName(dataDir)))
        throw std::runtime_error("cannot copy the secrets of " + sharedDataDir.toStdString());
    // One arg() call with all four values fills the places in a single pass, so a "%1" inside the
    // password is not taken for a placeholder.
    const QString url = QStringLiteral("host=%1 port=%2 dbname=%3 user=zumbel_admin password=%4")
                            .arg(server.value(QStringLiteral("database_host")).toString(),
                                 server.value(QStringLiteral("database_port")).toString(),
                                 server.value(QStringLiteral("database_name")).toString(),
                                 secrets.value(QStringLiteral("admin_password")).toString());
    return awaitServing(dataDir, launch(dataDir, extraArgs + QStringList{QStringLiteral("--database-url"), url}));
}

// Does nothing for a pid that is unset or already gone, so a second call does no harm. It waits at
// most 60 s after SIGTERM and then returns, whether or not the process has ended.
void BackendProcess::stop(qint64 pid)
{
    if (!alive(pid))
        return;
    QFile exe(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!exe.open(QIODevice::ReadOnly) || !exe.readAll().contains("zumbel_backend"))
        return; // the number was reused by another program
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // An ended child that nobody has reaped still answers signal 0, so without the waitpid() in
    // this loop alive() would stay true until the time runs out.
    while (alive(pid) && timer.elapsed() < 60000) {
        // Reap it when it is our child (run by hand).
        ::waitpid(pid_t(pid), nullptr, WNOHANG);
        QThread::msleep(50);
    }
}

void BackendProcess::writeInfo(const BackendInfo &info, const QString &file)
{
    const QJsonObject o{{QStringLiteral("api_url"), info.apiUrl},
                        {QStringLiteral("publishable_key"), info.publishableKey},
                        {QStringLiteral("service_role_key"), info.serviceRoleKey},
                        {QStringLiteral("data_dir"), info.dataDir},
                        {QStringLiteral("pid"), info.pid}};
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file.toStdString());
    out.write(QJsonDocument(o).toJson());
}

// The URL is the one field that must be present. A missing pid becomes 0, which stop() ignores.
BackendInfo BackendProcess::readInfo(const QString &file)
{
    const QJsonObject o = readJson(file);
    BackendInfo info;
    info.apiUrl = o.value(QStringLiteral("api_url")).toString();
    info.publishableKey = o.value(QStringLiteral("publishable_key")).toString();
    info.serviceRoleKey = o.value(QStringLiteral("service_role_key")).toString();
    info.dataDir = o.value(QStringLiteral("data_dir")).toString();
    info.pid = o.value(QStringLiteral("pid")).toInteger();
    if (info.apiUrl.isEmpty())
        throw std::runtime_error("no backend in " + file.toStdString());
    return info;
}

} // namespace zumbel::test
