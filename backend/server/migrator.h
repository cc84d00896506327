// Applies backend/sql/*.sql once each, in file-name order, recording each one.
#pragma once

#include <QString>
#include <QStringList>

namespace zumbel::backend {

class PgConnection;

// The session-level advisory lock under which a stand-in migrates and seeds:
// stand-ins started together on one database take turns, and the later ones
// find the work done.
class SetupLock {
public:
    explicit SetupLock(PgConnection &admin);
    ~SetupLock();
    SetupLock(const SetupLock &) = delete;
    SetupLock &operator=(const SetupLock &) = delete;

private:
    PgConnection &admin_;
};

class Migrator {
public:
    // The one-time file of cluster-wide roles a superuser runs (sqlDir/admin).
    static QString clusterRolesFile(const QString &sqlDir);
    // Creates the roles of clusterRolesFile() that are missing; throws, naming
    // the file, when they are missing and this login may not create them.
    static void ensureClusterRoles(PgConnection &admin, const QString &sqlDir);
    // Runs the files not yet recorded; returns their names. Throws on failure
    // (the failing file is rolled back and named in the message).
    static QStringList apply(PgConnection &admin, const QString &sqlDir);
    // Gives the login role the password kept in the data directory.
    static void setAuthenticatorPassword(PgConnection &admin, const QByteArray &password);
    // Runs an SQL file in one transaction (seed files).
    static void runFile(PgConnection &admin, const QString &path);
};

} // namespace zumbel::backend
