// Starts and stops a zumbel_backend process for tests, and prepares its test
// schema once it serves.
#pragma once

#include "tests/backend/support/backend_fixture.h"

#include <QString>

namespace zumbel::test {

// One HTTP exchange with the backend at apiUrl, on a local event loop.
HttpReply httpCall(const QString &apiUrl, const QByteArray &method, const QString &path, const QByteArray &body,
                   const Headers &headers);

class BackendProcess {
public:
    // Starts a backend on a free port with a fresh dataDir, detached from this
    // process; waits until it serves and the test schema is in place.
    // extraArgs: further options of zumbel_backend.
    static BackendInfo start(const QString &dataDir, const QStringList &extraArgs = {});
    // Sends SIGTERM to pid and waits until it is gone.
    static void stop(qint64 pid);

    static void writeInfo(const BackendInfo &info, const QString &file);
    static BackendInfo readInfo(const QString &file);

    // Runs SQL as the owner of the backend's database in dataDir.
    static void adminSql(const QString &dataDir, const QString &sql);
    static QString mintToken(const QString &dataDir, const QJsonObject &claims);
};

} // namespace zumbel::test
