// A location split into its path segments and query parameters.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace zumbel::platform::router {

struct Location {
    // Path and query, with a single leading "/" and no trailing "/" or fragment.
    QString text;
    // The path alone, as written (percent-encoded where it was).
    QString path;
    // The path's segments as written; parameters are decoded when matched.
    QStringList segments;
    // Decoded; the first value wins when a name repeats.
    QMap<QString, QString> query;

    static Location parse(const QString &text);
};

} // namespace zumbel::platform::router
