/*
 * Brings up a disposable PostgreSQL server and hands out databases copied from one migrated
 * template. The server is either a child process that the constructor starts when shared() is
 * first called, or one that startForRun leaves running for other processes to find through an info
 * file. Both ways keep the same order: initCluster makes the data directory, postgres starts with
 * serverSettings, and makeTemplate waits for it and runs the migrations. freshDatabase relies on
 * that template being there. Setup steps that fail throw std::runtime_error, and stopForRun takes
 * down what startForRun left behind.
 */
#include "tests/backend/schema/schema_cluster.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zumbel::backend::schema_test {

namespace {

// The function-local static is built on the first call, so it does not depend on the
// initialisation order of other globals. shared() fills the pointer and stopShared() empties it.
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

// Registration has to happen before the tests run, so it is done by initialising a global.
// GoogleTest takes ownership of the environment, which must therefore not be deleted here.
[[maybe_unused]] ::testing::Environment *const clusterEnvironment = ::testing::AddGlobalTestEnvironment(
    new ClusterEnvironment);

struct ClusterAccount {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Returns the defaults, meaning no switch, unless the effective user is root. getpwnam hands back
// storage it may reuse, so the two ids are copied out at once.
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

// Asks pg_config because initdb and postgres are often installed outside PATH. A missing pg_config
// also lands in the exception, as waitForFinished then returns false. The output ends in a
// newline, which trimmed() takes off.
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

// If the constructor throws, the pointer stays null and the next call tries again from the start.
SchemaCluster &SchemaCluster::shared()
{
    auto &instance = sharedInstance();
    if (!instance)
        instance.reset(new SchemaCluster);
    return *instance;
}

// Resetting an empty pointer does nothing, so this also works when no test asked for the cluster.
void SchemaCluster::stopShared()
{
    sharedInstance().reset();
}

namespace {

// Runs a PostgreSQL program of the cluster's owner in dir and waits for it.
void runAsClusterOwner(const QString &dir, const QString &program, const QStringList &arguments)
{
    const ClusterAccount account = clusterAccount();
    QProcess process;
    process.setWorkingDirectory(dir);
    // With both channels merged, the exception below carries what the program wrote to stderr too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (account.switchUser) {
        // Runs in the child between fork and exec. Groups and gid must go before the uid, because
        // after setuid the process no longer has the right to change them. _exit skips the exit
        // handlers copied from the parent.
        process.setChildProcessModifier([account] {
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(127);
        });
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

// A new cluster in dir/data, owned by the account that will run it.
void initCluster(const QString &dir, const QString &binDir)
{
    const ClusterAccount account = clusterAccount();
    // QTemporaryDir gives access to its creator alone, so the other account could not enter the
    // directory without this. It is still empty here, so changing the one entry is enough.
    if (account.switchUser && chown(QFile::encodeName(dir).constData(), account.uid, account.gid) != 0)
        throw std::runtime_error("cannot hand the test cluster's directory to the postgres account");
    // Trust authentication matches conninfoAt, which sends no password.
    runAsClusterOwner(dir, binDir + QStringLiteral("/initdb"),
                      {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-U"),
                       QStringLiteral("postgres"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                       QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
}

// The server listens on a socket in dir only; nothing it writes must last.
QStringList serverSettings(const QString &dir)
{
    // An empty listen_addresses turns TCP off. The port then only forms part of the socket's file
    // name, so clusters in different directories can all use 5432, but it must agree with
    // conninfoAt.
    return {QStringLiteral("listen_addresses="),
            QStringLiteral("unix_socket_directories=") + dir,
            QStringLiteral("port=5432"),
            QStringLiteral("fsync=off"),
            QStringLiteral("synchronous_commit=off"),
            QStringLiteral("full_page_writes=off")};
}

std::string conninfoAt(const QString &host, const std::string &database)
{
    // libpq takes a host that starts with a slash as a socket directory. The values are inserted
    // unquoted, so neither may contain a space.
    return "host=" + host.toStdString() + " port=5432 user=postgres dbname=" + database;
}

// Waits for the server, then migrates the template database every test copies.
void makeTemplate(const QString &host, const std::function<bool()> &serverGone)
{
    const std::string admin = conninfoAt(host, "postgres");
    // Attempts 0 to 300 each sleep 100 ms, so the wait gives up after about 30 seconds plus the
    // time the pings take.
    for (int attempt = 0; PQping(admin.c_str()) != PQPING_OK; ++attempt) {
        if (attempt > 300 || serverGone())
            throw std::runtime_error("the test cluster did not accept connections; see " + host.toStdString() +
                                     "/server.log");
        QThread::msleep(100);
    }
    PgSession session(admin);
    session.execOk("create database schema_template");
    // PostgreSQL refuses to copy a database that other sessions are connected to, so nothing may
    // stay connected to schema_template once the tests begin.
    PgSession migrated(conninfoAt(host, "schema_template"));
    SchemaCluster::runSqlFolder(migrated, "backend/sql");
}

} // namespace

SchemaCluster::SchemaCluster() : m_binDir(pgBinDir())
{
    // A ctest run starts one cluster for all its test programs.
    const QString info = qEnvironmentVariable("ZUMBEL_SCHEMA_CLUSTER_INFO");
    if (!info.isEmpty()) {
        // m_dir and m_server stay null on this path, which is how the destructor knows to leave
        // the run's server alone.
        m_host = QString::fromStdString(readFile(info)).trimmed();
        return;
    }

    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zumbel-schema-XXXXXX"));
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary directory for the test cluster");
    m_host = m_dir->path();
    initCluster(m_host, m_binDir);

    const ClusterAccount account = clusterAccount();
    m_server = std::make_unique<QProcess>();
    m_server->setWorkingDirectory(m_host);
    m_server->setStandardOutputFile(m_dir->filePath(QStringLiteral("server.log")));
    // Append keeps the second handle on the same file from truncating what the first one wrote.
    m_server->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")), QIODevice::Append);
    if (account.switchUser) {
        m_server->setChildProcessModifier([account] {
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(127);
        });
    }
    QStringList arguments{QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data"))};
    for (const QString &setting : serverSettings(m_host))
        arguments << QStringLiteral("-c") << setting;
    // Starting postgres itself rather than through pg_ctl keeps it a direct child, whose process
    // id the destructor can signal.
    m_server->start(m_binDir + QStringLiteral("/postgres"), arguments);
    if (!m_server->waitForStarted(30000))
        throw std::runtime_error("the test cluster's server did not start");
    makeTemplate(m_host, [this] { return m_server->state() == QProcess::NotRunning; });
}

void SchemaCluster::startForRun(const QString &infoFile)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zumbel-schema-run-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary directory for the test cluster");
    // The server outlives this process, so its directory must survive the end of this scope;
    // stopForRun removes it.
    dir.setAutoRemove(false);
    const QString binDir = pgBinDir();
    initCluster(dir.path(), binDir);
    QStringList options;
    // pg_ctl takes the server's options as one string after -o, such as "-c fsync=off -c
    // full_page_writes=off", hence the join with spaces.
    for (const QString &setting : serverSettings(dir.path()))
        options << QStringLiteral("-c ") + setting;
    runAsClusterOwner(dir.path(), binDir + QStringLiteral("/pg_ctl"),
                      {QStringLiteral("-D"), dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                       dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options.join(' '),
                       QStringLiteral("-w"), QStringLiteral("start")});
    makeTemplate(dir.path(), [] { return false; });
    // Written last, so a path in the file stands for a server whose template is already migrated.
    QFile file(infoFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QFile::encodeName(dir.path())) < 0)
        throw std::runtime_error("cannot write " + infoFile.toStdString());
}

void SchemaCluster::stopForRun(const QString &infoFile)
{
    const QString dir = QString::fromStdString(readFile(infoFile)).trimmed();
    // The -w makes pg_ctl wait for the shutdown, so the directory is removed only afterwards. If
    // stopping fails, the exception leaves both the directory and the info file in place.
    runAsClusterOwner(dir, pgBinDir() + QStringLiteral("/pg_ctl"),
                      {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-m"),
                       QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    QDir(dir).removeRecursively();
    QFile::remove(infoFile);
}

SchemaCluster::~SchemaCluster()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // SIGINT: fast shutdown, open sessions are ended.
        kill(static_cast<pid_t>(m_server->processId()), SIGINT);
        // After 30 seconds without an exit the server is killed outright. Members are destroyed in
        // reverse order, so m_server goes before m_dir deletes the files.
        if (!m_server->waitForFinished(30000))
            m_server->kill();
        m_server->waitForFinished(5000);
    }
}

std::string SchemaCluster::conninfo(const std::string &database) const
{
    return conninfoAt(m_host, database);
}

PgSession SchemaCluster::freshDatabase()
{
    // Test programs share the run's cluster, so the process is in the name.
    const std::string name = "schema_test_" + std::to_string(getpid()) + "_" + std::to_string(++m_databases);
    PgSession admin(conninfo("postgres"));
    // Copying the template saves running the migrations again. Process 4711 gets
    // schema_test_4711_1, then schema_test_4711_2. The copies are not dropped here; they go with
    // the cluster's directory.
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
    // Names sort as text, so "10_x.sql" would run before "2_x.sql"; numbered files need leading
    // zeros.
    const QStringList files = folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    // A folder that does not exist also gives an empty list, and would otherwise pass for a
    // successful migration.
    if (files.isEmpty())
        throw std::runtime_error("no SQL files in " + folder.path().toStdString());
    for (const QString &file : files) {
        session.execOk("begin");
        const PgResult result = session.exec(readFile(folder.filePath(file)));
        if (!result.ok) {
            // Ends the failed transaction so the session can be used again. The error reported is
            // the file's own, taken before the rollback.
            session.exec("rollback");
            throw std::runtime_error(file.toStdString() + ": " + result.message);
        }
        session.execOk("commit");
    }
}

} // namespace zumbel::backend::schema_test
