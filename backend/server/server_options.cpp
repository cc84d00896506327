#include "backend/server/server_options.h"

#include <QRegularExpression>

#ifndef ZUMBEL_BACKEND_SQL_DIR
#define ZUMBEL_BACKEND_SQL_DIR ""
#endif
#ifndef ZUMBEL_BACKEND_SEED_DIR
#define ZUMBEL_BACKEND_SEED_DIR ""
#endif

namespace zumbel::backend {

bool isValidPublishableKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^sb_publishable_[A-Za-z0-9_]{31}$"));
    return pattern.match(key).hasMatch();
}

QString serverUsage()
{
    return QStringLiteral("usage: zumbel_backend --data-dir DIR [--port N] [--database-url URL] [--seed-demo]\n"
                          "                      [--publishable-key KEY] [--time-zone ZONE] [--jwt-expiry SECONDS]\n"
                          "                      [--realtime-timeout SECONDS] [--realtime-prune-every SECONDS]\n"
                          "                      [--signed-url-expiry SECONDS]\n"
                          "                      [--workers N] [--connections-per-address N]\n"
                          "                      [--sql-dir DIR] [--seed-dir DIR]\n"
                          "       zumbel_backend --help\n"
                          "\n"
                          "Without --database-url the server runs its own PostgreSQL cluster inside DIR.\n"
                          "--database-url takes an existing database as libpq does, e.g.\n"
                          "postgresql://USER:PASSWORD@HOST:PORT/DATABASE?sslmode=require or\n"
                          "\"host=HOST port=PORT user=USER dbname=DATABASE\"; stored photos and secrets stay in DIR.\n"
                          "--time-zone is the database sessions' zone (default UTC, as the hosted service's);\n"
                          "give the school's zone to stand in for a database set to its own zone.\n");
}

std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *error)
{
    ServerOptions options;
    options.sqlDir = QString::fromUtf8(ZUMBEL_BACKEND_SQL_DIR);
    options.seedDir = QString::fromUtf8(ZUMBEL_BACKEND_SEED_DIR);
    auto fail = [&](const QString &text) -> std::optional<ServerOptions> {
        *error = text;
        return std::nullopt;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        auto value = [&](QString *out) {
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        auto number = [&](int min, int max, int *out) {
            QString text;
            if (!value(&text))
                return false;
            bool ok = false;
            const int n = text.toInt(&ok);
            if (!ok || n < min || n > max)
                return false;
            *out = n;
            return true;
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
            return options;
        } else if (arg == QLatin1String("--seed-demo")) {
            options.seedDemo = true;
        } else if (arg == QLatin1String("--data-dir")) {
            if (!value(&options.dataDir))
                return fail(QStringLiteral("--data-dir needs a directory"));
        } else if (arg == QLatin1String("--port")) {
            int port = 0;
            if (!number(0, 65535, &port))
                return fail(QStringLiteral("--port needs a number from 0 to 65535"));
            options.port = quint16(port);
        } else if (arg == QLatin1String("--database-url")) {
            if (!value(&options.databaseUrl))
                return fail(QStringLiteral("--database-url needs a URL"));
        } else if (arg == QLatin1String("--publishable-key")) {
            if (!value(&options.publishableKey) || !isValidPublishableKey(options.publishableKey))
                return fail(
                    QStringLiteral("--publishable-key needs sb_publishable_ and 31 letters, digits or underscores"));
        } else if (arg == QLatin1String("--time-zone")) {
            if (!value(&options.timeZone))
                return fail(QStringLiteral("--time-zone needs a zone name"));
        } else if (arg == QLatin1String("--jwt-expiry")) {
            if (!number(1, 7 * 24 * 3600, &options.jwtExpirySeconds))
                return fail(QStringLiteral("--jwt-expiry needs seconds (1 to 604800)"));
        } else if (arg == QLatin1String("--realtime-timeout")) {
            if (!number(1, 24 * 3600, &options.realtimeTimeoutSeconds))
                return fail(QStringLiteral("--realtime-timeout needs seconds (1 to 86400)"));
        } else if (arg == QLatin1String("--realtime-prune-every")) {
            if (!number(1, 24 * 3600, &options.realtimePruneSeconds))
                return fail(QStringLiteral("--realtime-prune-every needs seconds (1 to 86400)"));
        } else if (arg == QLatin1String("--signed-url-expiry")) {
            if (!number(1, 7 * 24 * 3600, &options.signedUrlSeconds))
                return fail(QStringLiteral("--signed-url-expiry needs seconds (1 to 604800)"));
        } else if (arg == QLatin1String("--workers")) {
            if (!number(1, 64, &options.workers))
                return fail(QStringLiteral("--workers needs a number from 1 to 64"));
        } else if (arg == QLatin1String("--connections-per-address")) {
            if (!number(1, 1000000, &options.connectionsPerAddress))
                return fail(QStringLiteral("--connections-per-address needs a number from 1 to 1000000"));
        } else if (arg == QLatin1String("--sql-dir")) {
            if (!value(&options.sqlDir))
                return fail(QStringLiteral("--sql-dir needs a directory"));
        } else if (arg == QLatin1String("--seed-dir")) {
            if (!value(&options.seedDir))
                return fail(QStringLiteral("--seed-dir needs a directory"));
        } else {
            return fail(QStringLiteral("unknown argument: %1").arg(arg));
        }
    }
    if (options.dataDir.isEmpty())
        return fail(QStringLiteral("--data-dir is required"));
    return options;
}

} // namespace zumbel::backend
