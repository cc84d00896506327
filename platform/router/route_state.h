// What a screen builder, a redirect and the router's observers see of one
// matched location.
#pragma once

#include "platform/router/extra.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <optional>

namespace zumbel::platform::router {

struct RouteState {
    // The location as navigated to: path and query.
    QString location;
    // The path alone, without the query; this is what redirects compare.
    QString path;
    // The pattern of the matched route with its parents, e.g. "/families/:familyId";
    // empty when nothing matched.
    QString routePath;
    QHash<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    Extra extra;
    // Set on the not-found page: why the location could not be shown.
    QString error;

    std::optional<QString> pathParameter(const QString &name) const;
    std::optional<QString> queryParameter(const QString &name) const;
};

} // namespace zumbel::platform::router
