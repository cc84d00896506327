/*
 * Reduces a typed location to one normal form, with its query decoded, so that other code can
 * compare locations as plain text.
 */
#include "platform/router/location.h"

#include <QUrl>
#include <QUrlQuery>

namespace zumbel::platform::router {

// For example "/a//b/?x=1+2#top" gives path "/a/b", text "/a/b?x=1+2" and the query value "1 2".
Location Location::parse(const QString &text)
{
    QString rest = text.trimmed();
    // The fragment goes first: a "?" behind the "#" belongs to it and must not start a query.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    QString queryText;
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        queryText = rest.mid(question + 1);
        rest.truncate(question);
    }

    Location location;
    location.segments = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    location.path = QLatin1Char('/') + location.segments.join(QLatin1Char('/'));
    location.text = location.path;
    if (!queryText.isEmpty()) {
        location.text += QLatin1Char('?') + queryText;
        // Form encoding: "+" stands for a space.
        QString spaced = queryText;
        // Done before decoding, so that an encoded "%2B" still ends up as a real plus.
        spaced.replace(QLatin1Char('+'), QStringLiteral("%20"));
        const QUrlQuery query(spaced);
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (!location.query.contains(name))
                location.query.insert(name, value);
        }
    }
    return location;
}

} // namespace zumbel::platform::router
