// Applies backend/sql/*.sql once each, in file-name order, recording each one.
#pragma once

#include <QString>
#include <QStringList>

namespace zumbel::backend {

class PgConnection;

class Migrator {
public:
    // Runs the files not yet recorded; returns their names. Throws on failure
    // (the failing file is rolled back and named in the message).
    static QStringList apply(PgConnection &admin, const QString &sqlDir);
    // Gives the login role the password kept in the data directory.
    static void setAuthenticatorPassword(PgConnection &admin, const QByteArray &password);
    // Runs an SQL file in one transaction (seed files).
    static void runFile(PgConnection &admin, const QString &path);
};

} // namespace zumbel::backend
