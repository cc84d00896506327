/*
 * Looks up and sets headers in a plain list by linear search, where the first entry with a
 * matching name wins.
 */
#include "platform/backend/http_message.h"

namespace zumbel::platform::backend {

std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        // A match keeps its place and original spelling; only its value changes, so repeated calls
        // add no duplicates.
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace zumbel::platform::backend
