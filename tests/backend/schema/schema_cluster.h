// A throwaway PostgreSQL cluster for the schema tests: initdb into a private
// temporary directory, a server listening on a Unix socket there only, and
// the migrations of backend/sql applied once to a template database that
// every test copies. As root, the cluster runs as the `postgres` account
// (PostgreSQL refuses root). Started on first use, stopped when the test
// program ends; under ctest one cluster serves the whole run instead (the
// file named by ZUMBEL_SCHEMA_CLUSTER_INFO says where it listens).
#pragma once

#include "tests/backend/schema/pg_session.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace zumbel::backend::schema_test {

class SchemaCluster {
public:
    static SchemaCluster &shared();
    static void stopShared();
    // The run's cluster: started into a new folder whose path goes to
    // infoFile, and stopped and removed again from it.
    static void startForRun(const QString &infoFile);
    static void stopForRun(const QString &infoFile);

    ~SchemaCluster();
    SchemaCluster(const SchemaCluster &) = delete;
    SchemaCluster &operator=(const SchemaCluster &) = delete;

    // A new database holding the migrated, empty schema.
    PgSession freshDatabase();
    // The text of a file of the source tree, e.g. "backend/seed/demo_accounts.json".
    static std::string sourceFile(const std::string &relativePath);
    // Runs each "*.sql" file of a source-tree folder, in name order, each in
    // its own transaction; fails the test at the first error.
    static void runSqlFolder(PgSession &session, const std::string &relativeFolder);

private:
    SchemaCluster();
    std::string conninfo(const std::string &database) const;

    std::unique_ptr<QTemporaryDir> m_dir; // only for a cluster of its own
    QString m_host; // the folder of the server's socket
    QString m_binDir;
    std::unique_ptr<QProcess> m_server;
    int m_databases = 0;
};

} // namespace zumbel::backend::schema_test
