/*
 * Parses an RSS update feed into items and picks the newest one for an operating system. parse()
 * walks rss, channel and item with a streaming reader and leaves each item to readItem(), which
 * collects its fields. newest() then filters those items and ranks them by version.
 */
#include "platform/desktop/appcast.h"

#include "platform/desktop/update_error.h"
#include "platform/desktop/version_compare.h"

#include <QXmlStreamReader>

namespace zumbel::platform::desktop {

namespace {

const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

bool isSparkle(const QXmlStreamReader &reader)
{
    // The prefix is accepted as well, so a feed that binds it to another namespace address is
    // still read.
    return reader.namespaceUri() == kSparkleNamespace || reader.prefix() == u"sparkle";
}

QString sparkleAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == name &&
            (attribute.namespaceUri() == kSparkleNamespace || attribute.prefix() == u"sparkle"))
            return attribute.value().toString().trimmed();
    }
    // Empty stands for both a missing and a blank attribute; readItem() then keeps what it had.
    return {};
}

AppcastItem readItem(QXmlStreamReader &reader)
{
    AppcastItem item;
    // Expects the reader on the item's start tag. Each branch must consume its element to the end
    // tag, or the loop would stop early or descend into children.
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        // The empty namespace keeps a title from some extension from replacing the RSS one.
        if (name == u"title" && reader.namespaceUri().isEmpty()) {
            item.title = reader.readElementText().trimmed();
        } else if (name == u"description" && reader.namespaceUri().isEmpty()) {
            item.releaseNotes = reader.readElementText().trimmed();
        } else if (name == u"pubDate") {
            item.publishedAt = reader.readElementText().trimmed();
        } else if (name == u"releaseNotesLink" && isSparkle(reader)) {
            item.releaseNotesUrl = QUrl(reader.readElementText().trimmed());
        } else if (name == u"version" && isSparkle(reader)) {
            item.version = reader.readElementText().trimmed();
        } else if (name == u"shortVersionString" && isSparkle(reader)) {
            item.displayVersion = reader.readElementText().trimmed();
        } else if (name == u"os" && isSparkle(reader)) {
            item.os = reader.readElementText().trimmed();
        } else if (name == u"enclosure") {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.downloadUrl = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed());
            // Version, display version and system may come as child elements or as attributes
            // here; whichever non-blank attribute or later element comes last in the item wins.
            if (const QString version = sparkleAttribute(attributes, QStringLiteral("version")); !version.isEmpty())
                item.version = version;
            if (const QString shown = sparkleAttribute(attributes, QStringLiteral("shortVersionString"));
                !shown.isEmpty())
                item.displayVersion = shown;
            if (const QString os = sparkleAttribute(attributes, QStringLiteral("os")); !os.isEmpty())
                item.os = os;
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // Done after the loop because the version may follow any other child.
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    return item;
}

} // namespace

Appcast Appcast::parse(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    Appcast appcast;
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        throw UpdateError(QStringLiteral("The update feed is not an appcast"));
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item")
                appcast.items.push_back(readItem(reader));
            else
                reader.skipCurrentElement();
        }
    }
    // readNextStartElement() returns false at an end tag and on an error alike, so broken XML only
    // shows here, and the items read before it are discarded.
    if (reader.hasError())
        throw UpdateError(QStringLiteral("The update feed is not readable: ") + reader.errorString());
    return appcast;
}

std::optional<AppcastItem> Appcast::newest(const QString &os) const
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (item.version.isEmpty())
            continue;
        // An item marked "macos" is passed over for "windows"; "Windows" matches, and so does an
        // item without a system.
        if (!item.os.isEmpty() && item.os.compare(os, Qt::CaseInsensitive) != 0)
            continue;
        // Strictly greater, so of two items with equal versions the earlier in the feed stays.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace zumbel::platform::desktop
