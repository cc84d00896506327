// Runs the PostgreSQL cluster behind the server: initdb on first start, the
// postgres server as a child process on a private Unix socket, and a clean stop.
// Root cannot run PostgreSQL, so under root both run as the "postgres" user.
#pragma once

#include "backend/server/pg_connection.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <utility>
#include <vector>

namespace zumbel::backend {

inline constexpr auto kDatabaseName = "zumbel";
inline constexpr auto kAdminUser = "zumbel_admin";

class ClusterManager : public QObject {
    Q_OBJECT
public:
    ClusterManager(QString dataDir, QByteArray adminPassword, QObject *parent = nullptr);
    ~ClusterManager() override;

    // Initialises (first start) and starts the cluster, creates the database;
    // throws std::runtime_error with the reason.
    void start();
    void stop();
    // Connection parameters of the database owner.
    ConnParams adminParams() const;
    QString clusterDir() const { return clusterDir_; }

signals:
    // The server process ended without stop() being called.
    void crashed();

private:
    QString findBinDir() const;
    QString chooseClusterDir();
    void initCluster();
    void stopStalePostmaster();
    void waitUntilReady();
    void createDatabase();
    // argv runs as the postgres user when we are root.
    QStringList asOwner(const QString &program, const QStringList &args) const;
    QString makeOwnedTempDir(const QString &prefix) const;

    QString dataDir_;
    QByteArray adminPassword_;
    QString binDir_;
    QString clusterDir_;
    QString socketDir_;
    bool asRoot_ = false;
    uint pgUid_ = 0;
    uint pgGid_ = 0;
    QProcess *postgres_ = nullptr;
    bool stopping_ = false;
};

} // namespace zumbel::backend
