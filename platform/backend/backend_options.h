// Settings of the backend client and the endpoints derived from the backend URL.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>

namespace zumbel::platform::backend {

struct RealtimeSettings {
    // A heartbeat goes out this often; one still unanswered at the next beat drops the socket.
    std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(25)};
    // Longest wait for the socket to open and for a join to be answered.
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(10)};
    // Waits before reconnecting (and before rejoining a refused channel),
    // one per attempt in turn; the last repeats.
    QList<std::chrono::milliseconds> retryDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                 std::chrono::seconds(5), std::chrono::seconds(10)};
};

struct BackendOptions {
    QUrl url; // the project's base URL, e.g. https://myproj.example.co
    QString publishableKey; // sent as "apikey" and as the anonymous bearer token
    // Longest silence on a transfer before it is abandoned as unreachable.
    std::chrono::milliseconds transferTimeout{std::chrono::seconds(20)};
    // A session counts as expired this long before its expiry time, and the
    // automatic refresh runs at that moment.
    std::chrono::milliseconds expiryMargin{std::chrono::seconds(30)};
    // First wait before retrying an automatic refresh that failed transiently; doubles up to five minutes.
    std::chrono::milliseconds refreshRetryDelay{std::chrono::seconds(5)};
    // Credential-store service name under which the session secrets are kept.
    QString credentialService = QStringLiteral("zumbel-staff");
    RealtimeSettings realtime{};
};

struct BackendEndpoints {
    QString rest; // <url>/rest/v1
    QString auth; // <url>/auth/v1
    QString storage; // <url>/storage/v1
    QString functions; // <url>/functions/v1
    QString realtime; // <url>/realtime/v1 with http replaced by ws

    static BackendEndpoints forUrl(const QUrl &url);
};

// "sb-" + first dot-separated label of the host + "-auth-token".
QString sessionStorageKey(const QUrl &url);

} // namespace zumbel::platform::backend
