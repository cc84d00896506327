// A private zumbel_backend for one test that can be stopped and started
// again on the same port and data, e.g. to drop every realtime socket.
#pragma once

#include "tests/backend/support/backend_fixture.h"

#include <QJsonObject>
#include <QStringList>

namespace zumbel::test {

class RestartableBackend {
public:
    // extraArgs: further options of zumbel_backend, for both starts.
    explicit RestartableBackend(const QString &dir, QStringList extraArgs = {});
    ~RestartableBackend();
    RestartableBackend(const RestartableBackend &) = delete;
    RestartableBackend &operator=(const RestartableBackend &) = delete;

    const BackendInfo &info() const { return info_; }
    void stop();
    // Fails the test when the backend does not serve again.
    void startAgain();
    HttpReply call(const QString &token, const QByteArray &method, const QString &path, const QJsonObject &body = {},
                   Headers headers = {});
    // Runs SQL as the owner of this backend's database.
    void adminSql(const QString &sql) const;

private:
    QStringList args_;
    BackendInfo info_;
    int port_ = 0;
};

} // namespace zumbel::test
