// Starts and stops a zumbel_backend process for tests, and prepares its test
// schema once it serves.
#pragma once

#include "tests/backend/support/backend_fixture.h"

#include <QString>
#include <memory>

namespace zumbel::backend {
class PgConnection;
}

namespace zumbel::test {

// One HTTP exchange with the backend at apiUrl, on a local event loop.
HttpReply httpCall(const QString &apiUrl, const QByteArray &method, const QString &path, const QByteArray &body,
                   const Headers &headers);

class BackendProcess {
public:
    // Starts a backend on a free port with a fresh dataDir, detached from this
    // process; waits until it serves and the test schema is in place.
    // extraArgs: further options of zumbel_backend. adminUrl: the connection
    // string of the database owner when the backend runs on an existing
    // database (--database-url); empty: its own cluster.
    static BackendInfo start(const QString &dataDir, const QStringList &extraArgs = {},
                             const QByteArray &adminUrl = {});
    // Starts a backend with a fresh dataDir on the database of the running
    // backend in sharedDataDir, holding its secrets (a token of one is good on
    // the other); waits until it serves.
    static BackendInfo startBeside(const QString &sharedDataDir, const QString &dataDir, const QStringList &extraArgs);
    // Starts a backend on dataDir as it is (log: dataDir + ".log"); returns its pid.
    static qint64 launch(const QString &dataDir, const QStringList &extraArgs);
    // Waits until the backend launched on dataDir serves; stops it and throws
    // with its log when it ends or takes too long.
    static BackendInfo awaitServing(const QString &dataDir, qint64 pid);
    // Sends SIGTERM to pid and waits until it is gone.
    static void stop(qint64 pid);

    static void writeInfo(const BackendInfo &info, const QString &file);
    static BackendInfo readInfo(const QString &file);

    // A connection as the owner of the backend's database in dataDir.
    static std::unique_ptr<backend::PgConnection> openAdmin(const QString &dataDir);
    // Runs SQL as the owner of the backend's database in dataDir.
    static void adminSql(const QString &dataDir, const QString &sql);
    // The same for a query: its rows, each as its columns' text.
    static QList<QStringList> adminQuery(const QString &dataDir, const QString &sql);
    static QString mintToken(const QString &dataDir, const QJsonObject &claims);
};

} // namespace zumbel::test
