// The ctest set-up and clean-up steps of the backend on an existing PostgreSQL:
//   zumbel_existing_pg_ctl start DIR       a cluster of its own, the role file
//       run by its superuser, a LOGIN CREATEROLE role owning database "zumbel",
//       and a backend on it by URL as that role (DIR/info.json, DIR/cluster.json)
//   zumbel_existing_pg_ctl start-pair DIR  two backends started together on a
//       fresh database of that cluster, sharing one secrets file
//       (DIR/pair-a.json, DIR/pair-b.json)
//   zumbel_existing_pg_ctl stop-pair DIR | stop DIR
#include "backend/server/data_dir_secrets.h"
#include "tests/backend/support/backend_process.h"
#include "tests/backend/support/pg_test_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>

using zumbel::test::BackendInfo;
using zumbel::test::BackendProcess;
using zumbel::test::PgTestCluster;

namespace {

// startPair puts this name into SQL without quotes, so it has to stay a plain lower-case
// identifier.
constexpr auto kOwner = "zumbel_owner";

// A file that cannot be opened throws, but text that is not a JSON object gives an empty object,
// so a caller then sees missing keys and no error.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeJson(const QString &path, const QJsonObject &o)
{
    // NewOnly refuses a file that exists, so the old one goes first; start depends on this when it
    // writes cluster.json twice. The permissions are given at creation because that file holds the
    // owner's password.
    QFile::remove(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write " + path.toStdString());
    out.write(QJsonDocument(o).toJson());
}

// Stops the backend an info file names (if any) and removes its data.
void stopBackend(const QString &infoFile)
{
    if (!QFile::exists(infoFile))
        return;
    // An info file that cannot be read or a stop that throws must not end the clean-up: the error
    // is dropped, the info file is still removed and the caller goes on to the next backend.
    try {
        const BackendInfo info = BackendProcess::readInfo(infoFile);
        BackendProcess::stop(info.pid);
        QDir(info.dataDir).removeRecursively();
    } catch (const std::exception &) {
    }
    QFile::remove(infoFile);
}

void stopPair(const QDir &dir)
{
    stopBackend(dir.filePath(QStringLiteral("pair-a.json")));
    stopBackend(dir.filePath(QStringLiteral("pair-b.json")));
}

void stopAll(const QDir &dir)
{
    // The backends go before the cluster, since their databases live in it.
    stopPair(dir);
    stopBackend(dir.filePath(QStringLiteral("info.json")));
    const QString clusterFile = dir.filePath(QStringLiteral("cluster.json"));
    if (QFile::exists(clusterFile)) {
        try {
            PgTestCluster::fromJson(readJson(clusterFile)).stop();
        } catch (const std::exception &) {
        }
        QFile::remove(clusterFile);
    }
}

void start(const QDir &dir)
{
    QDir().mkpath(dir.path());
    const PgTestCluster cluster = PgTestCluster::create();
    QJsonObject state = cluster.toJson();
    // Written as soon as the cluster exists, so that stopAll can find and stop it if a later step
    // throws. The second write below adds the owner's name and password, which start-pair reads.
    writeJson(dir.filePath(QStringLiteral("cluster.json")), state);

    QFile roles(zumbel::test::clusterRolesFile());
    if (!roles.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + roles.fileName().toStdString());
    // The roles have to exist before the backend starts: it connects as the owner, not as the
    // superuser, and ends its start-up when they are missing.
    cluster.superuserSql(roles.readAll());
    const QByteArray password = zumbel::backend::randomToken(18);
    const QByteArray url = cluster.createOwnedDatabase(kOwner, password, "zumbel");
    state.insert(QStringLiteral("owner"), QString::fromLatin1(kOwner));
    state.insert(QStringLiteral("owner_password"), QString::fromLatin1(password));
    writeJson(dir.filePath(QStringLiteral("cluster.json")), state);

    const BackendInfo info = BackendProcess::start(dir.filePath(QStringLiteral("data")),
                                                   {QStringLiteral("--seed-demo")}, url);
    BackendProcess::writeInfo(info, dir.filePath(QStringLiteral("info.json")));
    std::printf("backend %s on PostgreSQL at 127.0.0.1:%d (pid %lld)\n", qPrintable(info.apiUrl), cluster.port,
                static_cast<long long>(info.pid));
}

void startPair(const QDir &dir)
{
    // Needs a finished start in the same DIR: the owner's name and password come from its
    // cluster.json, and the secrets file copied below comes from its data directory.
    const QJsonObject state = readJson(dir.filePath(QStringLiteral("cluster.json")));
    const PgTestCluster cluster = PgTestCluster::fromJson(state);
    const QByteArray owner = state.value(QStringLiteral("owner")).toString().toLatin1();
    const QByteArray password = state.value(QStringLiteral("owner_password")).toString().toLatin1();
    // With force, PostgreSQL ends sessions still open on the database; without it the drop would
    // fail while one remains. Drop and create are separate calls because neither may run inside a
    // transaction block.
    cluster.superuserSql("drop database if exists shared with (force)");
    cluster.superuserSql("create database shared owner " + owner);

    // One secrets file for both, as the README asks; the URL form for one,
    // the key=value form for the other.
    const QString secrets = zumbel::backend::DataDirSecrets::fileName(dir.filePath(QStringLiteral("data")));
    const QStringList urls{QString::fromLatin1(cluster.url(owner, password, "shared")),
                           QStringLiteral("host=127.0.0.1 port=%1 user=%2 password=%3 dbname=shared")
                               .arg(cluster.port)
                               .arg(QString::fromLatin1(owner), QString::fromLatin1(password))};
    QList<qint64> pids;
    QStringList dataDirs;
    for (const QString &name : {QStringLiteral("pair-a"), QStringLiteral("pair-b")}) {
        const QString dataDir = dir.filePath(name);
        // QFile::copy does not overwrite, so the directory is emptied first. The copy is in place
        // before either backend is launched, as both must work with the same secrets.
        QDir(dataDir).removeRecursively();
        QDir().mkpath(dataDir);
        if (!QFile::copy(secrets, zumbel::backend::DataDirSecrets::fileName(dataDir)))
            throw std::runtime_error("cannot copy " + secrets.toStdString());
        dataDirs << dataDir;
    }
    // Both are launched before either is awaited, so that their start-ups on the empty database
    // overlap. Launching and awaiting in one loop would let pair-a finish before pair-b begins.
    for (int i = 0; i < 2; ++i)
        pids << BackendProcess::launch(dataDirs[i],
                                       {QStringLiteral("--seed-demo"), QStringLiteral("--database-url"), urls[i]});
    for (int i = 0; i < 2; ++i) {
        const BackendInfo info = BackendProcess::awaitServing(dataDirs[i], pids[i]);
        // dataDirs[i] is for example DIR/pair-a, so the info file becomes DIR/pair-a.json, beside
        // the directory and under the name stopPair looks for.
        BackendProcess::writeInfo(info, dataDirs[i] + QStringLiteral(".json"));
        std::printf("backend %s on the shared database (pid %lld)\n", qPrintable(info.apiUrl),
                    static_cast<long long>(info.pid));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList commands{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("start-pair"),
                               QStringLiteral("stop-pair")};
    // The program name counts as an argument, so "start DIR" makes three. A wrong call ends with 2
    // before anything is touched; a command that fails ends with 1.
    if (args.size() != 3 || !commands.contains(args[1])) {
        std::fprintf(stderr, "usage: zumbel_existing_pg_ctl start|stop|start-pair|stop-pair DIR\n");
        return 2;
    }
    const QDir dir(args[2]);
    const QString command = args[1];
    try {
        if (command == QLatin1String("start")) {
            // Whatever an interrupted run left goes first.
            stopAll(dir);
            start(dir);
        } else if (command == QLatin1String("start-pair")) {
            // Only the pair is cleared here, because startPair still needs the running cluster and
            // the data directory of the first backend.
            stopPair(dir);
            startPair(dir);
        } else if (command == QLatin1String("stop-pair")) {
            stopPair(dir);
        } else {
            stopAll(dir);
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The prefix matches both start and start-pair. A failed start takes everything down, a
        // failed start-pair only its own two backends, and a failed stop is just reported.
        if (command.startsWith(QLatin1String("start")))
            command == QLatin1String("start") ? stopAll(dir) : stopPair(dir);
        return 1;
    }
}
