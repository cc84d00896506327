#include "tests/backend/schema/schema_cluster.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace zumbel::backend::schema_test {

namespace {

std::unique_ptr<SchemaCluster> &sharedInstance()
{
    static std::unique_ptr<SchemaCluster> instance;
    return instance;
}

// Stops the shared cluster while the application object still exists.
class ClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override { SchemaCluster::stopShared(); }
};

[[maybe_unused]] ::testing::Environment *const clusterEnvironment = ::testing::AddGlobalTestEnvironment(
    new ClusterEnvironment);

struct ClusterAccount {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ClusterAccount clusterAccount()
{
    ClusterAccount account;
    if (geteuid() != 0)
        return account;
    const passwd *entry = getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("running as root, but there is no postgres account to run the cluster as");
    account.switchUser = true;
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    return account;
}

QString pgBinDir()
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (!config.waitForFinished(30000) || config.exitCode() != 0)
        throw std::runtime_error("pg_config --bindir failed; is the PostgreSQL server package installed?");
    return QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
}

std::string readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll().toStdString();
}

} // namespace

SchemaCluster &SchemaCluster::shared()
{
    auto &instance = sharedInstance();
    if (!instance)
        instance.reset(new SchemaCluster);
    return *instance;
}

void SchemaCluster::stopShared()
{
    sharedInstance().reset();
}

SchemaCluster::SchemaCluster() : m_dir(QDir::tempPath() + QStringLiteral("/zumbel-schema-XXXXXX")), m_binDir(pgBinDir())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary directory for the test cluster");
    const ClusterAccount account = clusterAccount();
    if (account.switchUser && chown(QFile::encodeName(m_dir.path()).constData(), account.uid, account.gid) != 0)
        throw std::runtime_error("cannot hand the test cluster's directory to the postgres account");

    const QString dataDir = m_dir.filePath(QStringLiteral("data"));
    runAsClusterOwner(m_binDir + QStringLiteral("/initdb"),
                      {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), QStringLiteral("postgres"),
                       QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                       QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});

    m_server = std::make_unique<QProcess>();
    m_server->setWorkingDirectory(m_dir.path());
    m_server->setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
    m_server->setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    if (account.switchUser) {
        m_server->setChildProcessModifier([account] {
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(127);
        });
    }
    m_server->start(m_binDir + QStringLiteral("/postgres"),
                    {QStringLiteral("-D"), dataDir, QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                     QStringLiteral("-c"), QStringLiteral("unix_socket_directories=") + m_dir.path(),
                     QStringLiteral("-c"), QStringLiteral("port=5432"), QStringLiteral("-c"),
                     QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                     QStringLiteral("-c"), QStringLiteral("full_page_writes=off")});
    if (!m_server->waitForStarted(30000))
        throw std::runtime_error("the test cluster's server did not start");

    const std::string admin = conninfo("postgres");
    for (int attempt = 0; PQping(admin.c_str()) != PQPING_OK; ++attempt) {
        if (attempt > 300 || m_server->state() == QProcess::NotRunning)
            throw std::runtime_error("the test cluster did not accept connections; see " +
                                     m_dir.filePath(QStringLiteral("server.log")).toStdString());
        QThread::msleep(100);
    }

    PgSession session(admin);
    session.execOk("create database schema_template");
    PgSession migrated(conninfo("schema_template"));
    runSqlFolder(migrated, "backend/sql");
}

SchemaCluster::~SchemaCluster()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // SIGINT: fast shutdown, open sessions are ended.
        kill(static_cast<pid_t>(m_server->processId()), SIGINT);
        if (!m_server->waitForFinished(30000))
            m_server->kill();
        m_server->waitForFinished(5000);
    }
}

std::string SchemaCluster::conninfo(const std::string &database) const
{
    return "host=" + m_dir.path().toStdString() + " port=5432 user=postgres dbname=" + database;
}

void SchemaCluster::runAsClusterOwner(const QString &program, const QStringList &arguments)
{
    const ClusterAccount account = clusterAccount();
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (account.switchUser) {
        process.setChildProcessModifier([account] {
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(127);
        });
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

PgSession SchemaCluster::freshDatabase()
{
    const std::string name = "schema_test_" + std::to_string(++m_databases);
    PgSession admin(conninfo("postgres"));
    admin.execOk("create database " + name + " template schema_template");
    return PgSession(conninfo(name));
}

std::string SchemaCluster::sourceFile(const std::string &relativePath)
{
    return readFile(QStringLiteral(ZUMBEL_SOURCE_DIR "/") + QString::fromStdString(relativePath));
}

void SchemaCluster::runSqlFolder(PgSession &session, const std::string &relativeFolder)
{
    const QDir folder(QStringLiteral(ZUMBEL_SOURCE_DIR "/") + QString::fromStdString(relativeFolder));
    const QStringList files = folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw std::runtime_error("no SQL files in " + folder.path().toStdString());
    for (const QString &file : files) {
        session.execOk("begin");
        const PgResult result = session.exec(readFile(folder.filePath(file)));
        if (!result.ok) {
            session.exec("rollback");
            throw std::runtime_error(file.toStdString() + ": " + result.message);
        }
        session.execOk("commit");
    }
}

} // namespace zumbel::backend::schema_test
