// Plain request and response values handed between the HTTP layer and the services.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

namespace zumbel::backend {

inline constexpr qsizetype kMaxBodyBytes = 8 * 1024 * 1024;
inline constexpr qsizetype kMaxFunctionBodyBytes = 32 * 1024 * 1024;

// The largest request body taken for a path: photos travel in function calls.
inline qsizetype maxBodyBytes(QStringView path)
{
    return path.startsWith(QLatin1String("/functions/v1/")) ? kMaxFunctionBodyBytes : kMaxBodyBytes;
}

struct HttpRequest {
    QByteArray method;
    QString path;
    // Decoded key/value pairs in their order; '+' reads as a space.
    QList<std::pair<QString, QString>> query;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    // Upgrade: websocket with Connection: upgrade, as the HTTP layer reads an
    // upgrade (it hands such a socket on when the answer is 101).
    bool asksWebSocketUpgrade() const;
    bool hasQuery(const QString &key) const;
    QString queryValue(const QString &key) const;

    // Splits a raw (still percent-encoded) query string.
    static QList<std::pair<QString, QString>> parseQuery(const QByteArray &raw);
};

struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse json(int status, const QJsonObject &body);
    static HttpResponse empty(int status);
};

} // namespace zumbel::backend
