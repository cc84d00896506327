// An appcast feed (RSS with the Sparkle namespace): its items with version,
// release notes and download link.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace zumbel::platform::desktop {

struct AppcastItem {
    QString title;
    // The version compared with the program's ("sparkle:version").
    QString version;
    // The version shown to people ("sparkle:shortVersionString", else version).
    QString displayVersion;
    // The item's description: HTML or plain text.
    QString releaseNotes;
    QUrl releaseNotesUrl;
    QUrl downloadUrl;
    // "sparkle:os" of the enclosure; empty when the item names none.
    QString os;
    QString publishedAt;
};

struct Appcast {
    std::vector<AppcastItem> items;

    // Throws UpdateError when the text is no RSS feed.
    static Appcast parse(const QByteArray &xml);
    // The item with the highest version among those for os (or for every system).
    std::optional<AppcastItem> newest(const QString &os = QStringLiteral("windows")) const;
};

} // namespace zumbel::platform::desktop
