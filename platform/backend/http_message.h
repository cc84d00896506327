// One HTTP exchange as the backend client builds and reads it, independent of
// the network stack so requests can be inspected and answered in tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace zumbel::platform::backend {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Header lookup ignores case, as HTTP does.
std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name);
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const { return headerValue(headers, name); }
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const { return headerValue(headers, name); }
    bool ok() const { return status >= 200 && status <= 299; }
};

} // namespace zumbel::platform::backend
