// zumbel_backend on a PostgreSQL it does not run itself: what a refused
// connection, a cluster without the one-time roles and --help do. The cluster
// of the zumbel_existing_pg fixture is named by ZUMBEL_TEST_EXISTING_PG.
#include "tests/backend/support/pg_test_cluster.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zumbel::test::PgTestCluster;

namespace {

// code and output describe the backend's own ending only when finished is true; after a time-out
// they come from a killed process.
struct BackendRun {
    bool finished = false;
    int code = -1;
    QString output;
};

// Runs zumbel_backend with a fresh data dir; it must end by itself.
BackendRun runBackend(const QStringList &arguments)
{
    QTemporaryDir dataDir;
    QProcess process;
    // Merging the streams lets the checks for a message and for an absent password cover standard
    // output and standard error alike.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ZUMBEL_BACKEND_BINARY),
                  QStringList{QStringLiteral("--data-dir"), dataDir.filePath(QStringLiteral("data")),
                              QStringLiteral("--port"), QStringLiteral("0")} +
                      arguments);
    BackendRun run;
    // A backend that accepts the connection would go on serving, so it is killed after 30 seconds.
    // The second wait lets it exit before the data directory is removed on return.
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.code = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QJsonObject fixtureCluster()
{
    // An unset variable, a missing file and text that is not a JSON object all give an empty
    // object, which the test reports as a missing cluster file.
    QFile file(qEnvironmentVariable("ZUMBEL_TEST_EXISTING_PG"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(ExistingPostgres, HelpPrintsTheUsage)
{
    QProcess process;
    process.start(QStringLiteral(ZUMBEL_BACKEND_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    // Only standard output is read, so a usage text printed to standard error would fail the test.
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("usage: zumbel_backend --data-dir DIR"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("--database-url"))) << out.toStdString();
}

TEST(ExistingPostgres, RefusedConnectionEndsStartUpWithLibpqsMessage)
{
    const QJsonObject state = fixtureCluster();
    ASSERT_FALSE(state.isEmpty()) << "ZUMBEL_TEST_EXISTING_PG names no cluster file";
    const PgTestCluster cluster = PgTestCluster::fromJson(state);
    const QByteArray owner = state[QStringLiteral("owner")].toString().toLatin1();
    const QByteArray password = state[QStringLiteral("owner_password")].toString().toLatin1();
    const QByteArray port = QByteArray::number(cluster.port);
    // Each case pairs a connection that must fail with libpq's words for that failure. Where the
    // failure is not about the password, the fixture's real one is used, so the login gets as far
    // as the case needs. In the malformed URL, %zz is not a hexadecimal pair; the part after it is
    // searched for by itself, so a message quoting only the tail of the password fails too.
    const struct {
        const char *name;
        QByteArray connection;
        QByteArray secret; // must not appear in the output
        QString message;
    } cases[] = {
        {"unknown host", "postgresql://" + owner + ":Host-Secret-71@no-such-host.invalid:" + port + "/zumbel",
         "Host-Secret-71", QStringLiteral("could not translate host name \"no-such-host.invalid\"")},
        {"wrong password", cluster.url(owner, "Wrong-Secret-72", "zumbel"), "Wrong-Secret-72",
         QStringLiteral("password authentication failed for user \"%1\"").arg(QString::fromLatin1(owner))},
        {"wrong password, key=value",
         "host=127.0.0.1 port=" + port + " user=" + owner + " password='Kv Secret 73' dbname=zumbel", "Kv Secret 73",
         QStringLiteral("password authentication failed")},
        {"missing database", cluster.url(owner, password, "no_such_db"), password,
         QStringLiteral("database \"no_such_db\" does not exist")},
        {"sslmode of the URL", cluster.url(owner, password, "zumbel") + "?sslmode=require", password,
         QStringLiteral("server does not support SSL")},
        {"malformed URL", "postgresql://" + owner + ":Bad%zzSecret74@127.0.0.1:" + port + "/zumbel", "Secret74",
         QStringLiteral("invalid percent-encoded token")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BackendRun run = runBackend({QStringLiteral("--database-url"), QString::fromUtf8(c.connection)});
        // This leaves the whole test, so a backend that hangs skips the remaining cases; a failed
        // EXPECT below lets the next case run.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QString::fromUtf8(c.secret))) << run.output.toStdString();
    }
}

TEST(ExistingPostgres, FreshClusterWithoutTheRoleFileStopsNamingIt)
{
    // PostgreSQL roles belong to the whole cluster, not to one database. The fixture's cluster
    // already has the one-time roles, so a new database there would not show this failure.
    const PgTestCluster cluster = PgTestCluster::create();
    struct Stop {
        const PgTestCluster &cluster;
        // Stopping in a destructor also covers the early return of the ASSERT below and an
        // exception from createOwnedDatabase.
        ~Stop() { cluster.stop(); }
    } stop{cluster};
    // Gives the backend a working login and a database of its own, so that the missing roles are
    // what stops it.
    const QByteArray url = cluster.createOwnedDatabase("fresh_owner", "fresh-pass-1", "fresh");

    const BackendRun run = runBackend({QStringLiteral("--database-url"), QString::fromLatin1(url)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 1);
    // The output has to name both the file to run and the role that lacks the right, not just
    // report a failed start.
    EXPECT_TRUE(run.output.contains(zumbel::test::clusterRolesFile())) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("fresh_owner may not create them"))) << run.output.toStdString();
    // Nothing was half done: the first migration never ran.
    EXPECT_THROW(cluster.superuserSql("select 'auth.users'::regclass", "fresh"), std::exception);
}

} // namespace
