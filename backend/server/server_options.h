// The command line of zumbel_backend.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel::backend {

inline constexpr auto kDefaultPublishableKey = "sb_publishable_zumbelLocalDemoKey0000000000000";

struct ServerOptions {
    QString dataDir;
    quint16 port = 54321;
    QString databaseUrl;
    bool seedDemo = false;
    QString publishableKey = QString::fromLatin1(kDefaultPublishableKey);
    QString timeZone = QStringLiteral("UTC"); // the sessions' zone, as the hosted service's
    int jwtExpirySeconds = 3600;
    int realtimeTimeoutSeconds = 60; // a realtime socket silent this long is closed
    int realtimePruneSeconds = 60; // how often changes older than five minutes are deleted
    int signedUrlSeconds = 900; // lifetime of a signed storage link
    int workers = 0; // 0: one per core, at least 4
    // Held at once by one client address; 0: defaultConnectionsPerAddress under the descriptor limit.
    int connectionsPerAddress = 0;
    QString sqlDir;
    QString seedDir;
    bool help = false; // --help: print the usage, do nothing else
};

// Parses argv; on a usage error returns nullopt and fills error.
std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *error);
QString serverUsage();

// 46 characters: "sb_publishable_" and 31 letters, digits or underscores.
bool isValidPublishableKey(const QString &key);

} // namespace zumbel::backend
