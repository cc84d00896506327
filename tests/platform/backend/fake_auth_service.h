// An auth service and REST echo answered in memory: password sign-in for one
// account, rotating refresh tokens, and switches for an unreachable or
// refusing refresh.
#pragma once

#include "tests/platform/backend/fake_transport.h"

#include <QSet>
#include <memory>

namespace zumbel::test {

class FakeAuthService {
public:
    enum class RefreshMode { Answer, Offline, Refuse };

    explicit FakeAuthService(std::shared_ptr<qint64> nowMs);
    platform::backend::HttpResponse handle(const platform::backend::HttpRequest &request);

    QString password = QStringLiteral("correct horse");
    RefreshMode refreshMode = RefreshMode::Answer;
    bool offline = false;
    qint64 lifetimeSeconds = 3600;
    int issued = 0; // sessions handed out so far
    QSet<QString> liveRefreshTokens;

private:
    platform::backend::HttpResponse issue();

    std::shared_ptr<qint64> now_;
};

} // namespace zumbel::test
