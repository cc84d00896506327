// Settings of the backend client and the endpoints derived from the backend URL.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace zumbel::platform::backend {

struct BackendOptions {
    QUrl url;               // the project's base URL, e.g. https://myproj.example.co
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
};

struct BackendEndpoints {
    QString rest;      // <url>/rest/v1
    QString auth;      // <url>/auth/v1
    QString storage;   // <url>/storage/v1
    QString functions; // <url>/functions/v1
    QString realtime;  // <url>/realtime/v1 with http replaced by ws

    static BackendEndpoints forUrl(const QUrl &url);
};

// "sb-" + first dot-separated label of the host + "-auth-token".
QString sessionStorageKey(const QUrl &url);

} // namespace zumbel::platform::backend
