/*
 * Answers questions about a request and builds replies. parseQuery makes the ordered pairs that
 * hasQuery and queryValue search from the front; the HttpResponse factories set status, headers
 * and body.
 */
#include "backend/server/http_types.h"

#include <QJsonDocument>
#include <QUrl>

namespace zumbel::backend {

bool HttpRequest::asksWebSocketUpgrade() const
{
    // Connection may be a list such as "keep-alive, Upgrade", hence contains rather than an equal
    // test.
    return header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
        header("connection").toLower().contains("upgrade");
}

bool HttpRequest::hasQuery(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return true;
    }
    return false;
}

// Of repeated keys the first counts. A missing key and a key without a value both read as empty;
// hasQuery tells them apart.
QString HttpRequest::queryValue(const QString &key) const
{
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}

QList<std::pair<QString, QString>> HttpRequest::parseQuery(const QByteArray &raw)
{
    QList<std::pair<QString, QString>> out;
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first '=' divides: "a=b=c" gives a and "b=c".
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Done before percent-decoding, so that an encoded %2B survives as a real plus sign.
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    return HttpResponse{status, {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

HttpResponse HttpResponse::json(int status, const QJsonObject &body)
{
    return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::empty(int status)
{
    return HttpResponse{status, {}, {}};
}

} // namespace zumbel::backend
