// A transport that records every request and answers it from a handler at
// once, so client logic can be checked without a network.
#pragma once

#include "platform/backend/http_transport.h"

#include <QJsonValue>
#include <functional>

namespace zumbel::test {

class FakeTransport final : public platform::backend::HttpTransport {
public:
    using Handler = std::function<platform::backend::HttpResponse(const platform::backend::HttpRequest &)>;

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override;

    Handler handler;
    QList<platform::backend::HttpRequest> requests;
};

platform::backend::HttpResponse jsonAnswer(int status, const QJsonValue &body,
                                           QByteArray contentType = "application/json");
// Throws what a transport throws when no answer arrives.
[[noreturn]] void throwOffline();

// A token answer of the auth service.
QJsonObject sessionJson(const QString &userId, const QString &access, const QString &refresh, qint64 expiresAt,
                        const QString &email = QStringLiteral("ann@example.com"));

} // namespace zumbel::test
