/*
 * Runs a PostgreSQL server as a child process, reachable through a Unix socket in a temporary
 * directory. start() goes through fixed steps, each relying on members the earlier ones set: find
 * the programs, choose the cluster directory, initialise it if new, end a leftover server, launch,
 * wait for it to answer, create the database. PostgreSQL refuses to run as root, so under root its
 * programs run as the postgres user and the directories they need are handed to that user.
 * Failures are thrown as std::runtime_error; stop() shuts the server down and removes the socket
 * directory.
 */
#include "backend/server/cluster_manager.h"

#include "backend/server/pg_connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zumbel::backend {

namespace {

// With TCP off the port just names the socket file inside socketDir_, so a server elsewhere on the
// same port does not clash with this one.
constexpr auto kPort = "5432";

// Does not return, so callers need no return or cleanup branch after it.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Whether uid (with its groups) may pass through every directory from / to path.
bool canTraverse(uint uid, uint gid, const QString &path)
{
    std::vector<gid_t> groups(64);
    int count = int(groups.size());
    const passwd *pw = getpwuid(uid);
    // getgrouplist() returns a negative value when the user has more than 64 groups; the list is
    // then dropped and gid alone counts as the user's group.
    if (pw && getgrouplist(pw->pw_name, gid, groups.data(), &count) < 0)
        count = 0;
    groups.resize(size_t(std::max(count, 0)));
    QString dir = QFileInfo(path).absoluteFilePath();
    while (true) {
        struct stat st { };
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0)
            return false;
        // As in the kernel, the first class that matches decides: an owner without the execute bit
        // is refused even if others have it. A root-owned directory of mode 0701 lets the postgres
        // user through, one of mode 0700 does not.
        bool ok = false;
        if (st.st_uid == uid)
            ok = st.st_mode & S_IXUSR;
        else if (st.st_gid == gid || std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
            ok = st.st_mode & S_IXGRP;
        else
            ok = st.st_mode & S_IXOTH;
        if (!ok)
            return false;
        if (dir == QLatin1String("/"))
            return true;
        // Climbs one level a round, /a/b to /a to /, where the loop ends; the path was made
        // absolute first so that it gets there.
        dir = QFileInfo(dir).path();
    }
}

// False also for a path that is missing or is not a directory, which lets chooseClusterDir()
// discard a stale record.
bool isOwnedBy(const QString &path, uint uid)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == uid && S_ISDIR(st.st_mode);
}

} // namespace

// Settles which user owns the cluster: the current one, or postgres when running as root. Throws
// if root finds no such user.
ClusterManager::ClusterManager(QString dataDir, QByteArray adminPassword, QObject *parent)
    : QObject(parent), dataDir_(std::move(dataDir)), adminPassword_(std::move(adminPassword))
{
    asRoot_ = ::geteuid() == 0;
    pgUid_ = ::geteuid();
    pgGid_ = ::getegid();
    if (asRoot_) {
        const passwd *pw = getpwnam("postgres");
        if (!pw)
            fail(QStringLiteral("running as root needs the \"postgres\" user of the postgresql package"));
        // getpwnam() returns static storage that a later lookup overwrites, so the ids are copied
        // out now.
        pgUid_ = pw->pw_uid;
        pgGid_ = pw->pw_gid;
    }
}

ClusterManager::~ClusterManager()
{
    stop();
}

QString ClusterManager::findBinDir() const
{
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (config.waitForFinished(10000) && config.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        // pg_config can be installed without the server programs, so its answer counts only if
        // initdb is there; otherwise the fixed paths are tried, 15 before 16.
        if (QFileInfo::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    for (const char *dir : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"}) {
        if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("/initdb")))
            return QString::fromLatin1(dir);
    }
    fail(QStringLiteral("PostgreSQL server programs not found (pg_config --bindir); run scripts/bootstrap"));
}

// Returns the program followed by its arguments; callers start first() with mid(1). setpriv
// replaces itself with the program, so the process id QProcess reports is the server's own and
// stop() can signal it. The "--" keeps options such as -D from being read by setpriv.
QStringList ClusterManager::asOwner(const QString &program, const QStringList &args) const
{
    if (!asRoot_)
        return QStringList{program} + args;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(pgUid_),
                       QStringLiteral("--regid=%1").arg(pgGid_), QStringLiteral("--init-groups"),
                       QStringLiteral("--")} +
        QStringList{program} + args;
}

QString ClusterManager::makeOwnedTempDir(const QString &prefix) const
{
    // mkdtemp() replaces the XXXXXX in place, so pattern holds the real path afterwards. The
    // directory has mode 0700, which is why it must be handed over when running as root.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        fail(QStringLiteral("cannot create a directory in %1").arg(QDir::tempPath()));
    if (asRoot_ && ::chown(pattern.constData(), pgUid_, pgGid_) != 0)
        fail(QStringLiteral("cannot hand %1 to the postgres user").arg(QFile::decodeName(pattern)));
    return QFile::decodeName(pattern);
}

QString ClusterManager::chooseClusterDir()
{
    const QString inside = QDir(dataDir_).filePath(QStringLiteral("postgres"));
    // Decided anew on each start from whether the postgres user can reach dataDir_; the record
    // file is consulted only when it cannot.
    if (!asRoot_ || canTraverse(pgUid_, pgGid_, dataDir_)) {
        if (!QFileInfo::exists(inside)) {
            // PostgreSQL rejects a data directory that is open to other users, hence 0700.
            if (::mkdir(QFile::encodeName(inside).constData(), 0700) != 0)
                fail(QStringLiteral("cannot create %1").arg(inside));
            if (asRoot_ && ::chown(QFile::encodeName(inside).constData(), pgUid_, pgGid_) != 0)
                fail(QStringLiteral("cannot hand %1 to the postgres user").arg(inside));
        }
        return inside;
    }
    // The postgres user cannot reach the data directory: keep the cluster in a
    // directory of its own under the temp dir and remember where.
    const QString record = QDir(dataDir_).filePath(QStringLiteral("cluster_location"));
    QFile file(record);
    if (file.open(QIODevice::ReadOnly)) {
        const QString dir = QString::fromUtf8(file.readAll()).trimmed();
        // A record is reused only while its directory exists, belongs to the postgres user and can
        // be reached. If the temp directory was emptied, a new place is made, and start() then
        // initialises a new cluster there.
        if (!dir.isEmpty() && isOwnedBy(dir, pgUid_) && canTraverse(pgUid_, pgGid_, dir))
            return dir + QStringLiteral("/postgres");
        file.close();
    }
    const QString dir = makeOwnedTempDir(QStringLiteral("zumbel-backend-"));
    const QString cluster = dir + QStringLiteral("/postgres");
    if (::mkdir(QFile::encodeName(cluster).constData(), 0700) != 0 ||
        ::chown(QFile::encodeName(cluster).constData(), pgUid_, pgGid_) != 0)
        fail(QStringLiteral("cannot create %1").arg(cluster));
    QFile out(record);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(record));
    // Records the parent directory; "/postgres" is added again on reading, and trimmed() takes off
    // the newline.
    out.write(dir.toUtf8() + '\n');
    return cluster;
}

void ClusterManager::initCluster()
{
    // The password file must be readable by the user initdb runs as.
    const QString pwDir = makeOwnedTempDir(QStringLiteral("zumbel-initdb-"));
    const QString pwFile = pwDir + QStringLiteral("/pw");
    {
        // The inner block closes the file, and so flushes the password, before initdb reads it.
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            fail(QStringLiteral("cannot write %1").arg(pwFile));
        f.write(adminPassword_ + '\n');
    }
    if (asRoot_)
        (void)::chown(QFile::encodeName(pwFile).constData(), pgUid_, pgGid_);
    // Local connections must give the password, and host connections are rejected. The admin user
    // named by -U becomes the cluster's superuser.
    const QStringList argv = asOwner(binDir_ + QStringLiteral("/initdb"),
                                     {QStringLiteral("-D"), clusterDir_, QStringLiteral("-U"),
                                      QString::fromLatin1(kAdminUser), QStringLiteral("--pwfile=") + pwFile,
                                      QStringLiteral("--auth-local=scram-sha-256"),
                                      QStringLiteral("--auth-host=reject"), QStringLiteral("-E"),
                                      QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                      QStringLiteral("--locale-provider=icu"), QStringLiteral("--icu-locale=und")});
    QProcess initdb;
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // The current directory may be closed to the postgres user; the temp directory is not expected
    // to be.
    initdb.setWorkingDirectory(QDir::tempPath());
    initdb.start(argv.first(), argv.mid(1));
    const bool finished = initdb.waitForFinished(120000);
    // Removed before the result is checked, so the password file does not stay behind when initdb
    // fails or times out.
    QFile::remove(pwFile);
    QDir().rmdir(pwDir);
    if (!finished || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0)
        fail(QStringLiteral("initdb failed:\n%1").arg(QString::fromLocal8Bit(initdb.readAll())));
}

// Ends a server still running on this cluster, since two cannot share one data directory. Without
// a pid file there is nothing to do.
void ClusterManager::stopStalePostmaster()
{
    QFile pidFile(clusterDir_ + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
    pidFile.close();
    // Signal 0 only tests that the process exists. An unreadable first line parses to 0 and ends
    // here; passed to kill(), 0 or a negative number would address a whole process group.
    if (pid <= 1 || ::kill(pid, 0) != 0)
        return;
    // After a crash or reboot the recorded id may belong to another program, so the command line
    // must mention postgres before it is signalled.
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().contains("postgres"))
        return;
    // Left over from a run that did not stop cleanly: fast shutdown.
    ::kill(pid, SIGINT);
    QElapsedTimer timer;
    timer.start();
    // The old server is not our child and cannot be waited for, so it is polled; after 30 s
    // start() goes on regardless.
    while (::kill(pid, 0) == 0 && timer.elapsed() < 30000)
        QThread::msleep(50);
}

void ClusterManager::start()
{
    binDir_ = findBinDir();
    clusterDir_ = chooseClusterDir();
    // initdb writes PG_VERSION, so its presence marks a cluster that must not be initialised
    // again.
    if (!QFileInfo::exists(clusterDir_ + QStringLiteral("/PG_VERSION")))
        initCluster();
    stopStalePostmaster();
    socketDir_ = makeOwnedTempDir(QStringLiteral("zumbel-pg-"));
    postgres_ = new QProcess(this);
    // QProcess opens the log in this process, so the postgres user needs no access to dataDir_ for
    // it.
    const QString log = QDir(dataDir_).filePath(QStringLiteral("postgres.log"));
    postgres_->setStandardOutputFile(log, QIODevice::Append);
    postgres_->setStandardErrorFile(log, QIODevice::Append);
    postgres_->setWorkingDirectory(QDir::tempPath());
    // Its own session: a Ctrl-C in the terminal reaches us, and we stop it.
    postgres_->setChildProcessModifier([] { ::setsid(); });
    // An empty listen_addresses turns TCP off, leaving the socket in socketDir_. With
    // synchronous_commit off a commit returns before it is on disk: a crash can lose the latest
    // commits but does not make the database inconsistent.
    const QStringList argv = asOwner(
        binDir_ + QStringLiteral("/postgres"),
        {QStringLiteral("-D"), clusterDir_, QStringLiteral("-k"), socketDir_, QStringLiteral("-p"),
         QString::fromLatin1(kPort), QStringLiteral("-c"), QStringLiteral("listen_addresses="), QStringLiteral("-c"),
         QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"), QStringLiteral("max_connections=200")});
    connect(postgres_, &QProcess::finished, this, [this] {
        if (!stopping_)
            emit crashed();
    });
    postgres_->start(argv.first(), argv.mid(1));
    // Tells only that the process was launched; whether the server takes connections is for
    // waitUntilReady() to find out.
    if (!postgres_->waitForStarted(10000))
        fail(QStringLiteral("cannot start postgres: %1").arg(postgres_->errorString()));
    waitUntilReady();
    createDatabase();
}

void ClusterManager::waitUntilReady()
{
    const QByteArray host = QFile::encodeName(socketDir_);
    // keys and values are matched by position and end with a null. The ping needs no login, and
    // values points into host, which must outlive the loop.
    const char *keys[] = {"host", "port", "dbname", "connect_timeout", nullptr};
    const char *values[] = {host.constData(), kPort, "postgres", "2", nullptr};
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (PQpingParams(keys, values, 0) == PQPING_OK)
            return;
        if (postgres_->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    fail(QStringLiteral("postgres did not start; see %1").arg(QDir(dataDir_).filePath(QStringLiteral("postgres.log"))));
}

// dbname must stay the last entry, because createDatabase() replaces it through back(). The host
// is the socket directory, so the result is of use only between start() and stop().
ConnParams ClusterManager::adminParams() const
{
    return {{"host", QFile::encodeName(socketDir_)},
            {"port", kPort},
            {"user", kAdminUser},
            {"password", adminPassword_},
            {"dbname", kDatabaseName}};
}

void ClusterManager::createDatabase()
{
    ConnParams params = adminParams();
    // The wanted database may not exist yet, so the connection goes to the one initdb creates.
    params.back().second = "postgres";
    auto conn = PgConnection::open(params);
    // PostgreSQL has no "if not exists" for create database, so existence is checked first; later
    // starts find the database and leave it alone.
    if (conn->exec("select 1 from pg_database where datname = $1", {PgParam::text(QByteArray(kDatabaseName))}).rows() ==
        0)
        conn->exec(QByteArray("create database ") + kDatabaseName);
}

// Does nothing when no server was created, so the destructor may call it again after an explicit
// stop.
void ClusterManager::stop()
{
    if (!postgres_)
        return;
    // Set before any signal, so that the finished handler does not report this exit as a crash.
    stopping_ = true;
    if (postgres_->state() != QProcess::NotRunning) {
        const qint64 pid = postgres_->processId();
        if (pid > 1)
            ::kill(pid_t(pid), SIGINT); // fast shutdown
        // If the fast shutdown takes over 30 s, SIGQUIT makes the server quit at once, and it
        // recovers from its log on the next start.
        if (!postgres_->waitForFinished(30000) && pid > 1) {
            ::kill(pid_t(pid), SIGQUIT);
            postgres_->waitForFinished(10000);
        }
    }
    delete postgres_;
    postgres_ = nullptr;
    // An empty path means the current directory to QDir, and removing that recursively would
    // delete the wrong files.
    if (!socketDir_.isEmpty())
        QDir(socketDir_).removeRecursively();
    socketDir_.clear();
}

} // namespace zumbel::backend

#include "moc_cluster_manager.cpp"
