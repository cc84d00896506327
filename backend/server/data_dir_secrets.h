// Secrets generated on first start and kept in the data directory (mode 0600):
// the JWT signing secret and the database passwords. Never compiled in, never logged.
#pragma once

#include <QByteArray>
#include <QString>

namespace zumbel::backend {

struct DataDirSecrets {
    QByteArray jwtSecret;
    QByteArray adminPassword;
    QByteArray authenticatorPassword;

    // Reads DIR/secrets.json, creating it with fresh random values when absent.
    static DataDirSecrets loadOrCreate(const QString &dataDir);
    static QString fileName(const QString &dataDir);
};

// n random bytes from the system's secure source, as URL-safe base64 without padding.
QByteArray randomToken(int bytes);

} // namespace zumbel::backend
