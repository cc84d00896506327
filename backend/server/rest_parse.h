// First stage of a /rest/v1 request: path, query and headers read into a typed
// RestRequest. Pure: no catalog, no database, no network; the body is not read.
// Every problem is thrown as an ApiError (PGRST100 for syntax).
#pragma once

#include "backend/server/rest_query.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace zumbel::backend {

// method: the HTTP verb as sent; path: the part after "/rest/v1/";
// query: decoded key/value pairs in their order; headers: names lower-cased.
RestRequest parseRestRequest(const QByteArray &method, const QString &path,
                             const QList<std::pair<QString, QString>> &query,
                             const QHash<QByteArray, QByteArray> &headers);

} // namespace zumbel::backend
