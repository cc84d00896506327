#include "platform/sqlite/database.h"

#include "platform/core/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace zumbel::platform::sqlite {

using core::DatabaseError;

struct Database::Worker {
    struct Job {
        std::function<void(Connection &)> work;
        std::function<void(std::exception_ptr)> done;
        bool close = false;
    };

    enum class State { Starting, Open, Closed };

    Database *owner;
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool stopping = false;
    std::unique_ptr<QThread> thread;

    // Touched by the worker thread only.
    State state = State::Starting;
    std::unique_ptr<Connection> connection;
    // The damaged file moved aside by the open under way, and why.
    QString movedAside;
    QString damageFound;

    void loop();
    void runJob(Job &job, bool ownerGone);
    Connection &ensureOpen(bool ownerGone);
    std::unique_ptr<Connection> openSound(const QString &path);
    void noteMovedAside(int carried);
    void post(std::function<void()> call);
};

void Database::Worker::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

namespace {

// The damaged file's new name: beside it, with the date and time, never over
// an earlier one.
QString asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    return aside;
}

} // namespace

std::unique_ptr<Connection> Database::Worker::openSound(const QString &path)
{
    auto opened = Connection::open(path, options.busyTimeoutMs);
    if (!options.moveDamagedAside)
        return opened;
    const QString damage = opened->damage();
    if (damage.isEmpty())
        return opened;
    opened.reset();
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside))
        throw DatabaseError(QStringLiteral("the database file is damaged (%1) and cannot be moved aside").arg(damage));
    // A journal left beside the damaged file belongs to it, not to the fresh one.
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    }
    movedAside = aside;
    damageFound = damage;
    return Connection::open(path, options.busyTimeoutMs);
}

namespace {

// Whatever it can still read of the damaged file, carried over into the fresh one.
int salvageFrom(const Database::Options &options, Connection &fresh, const QString &aside)
{
    if (!options.salvage)
        return 0;
    try {
        auto damaged = Connection::open(aside, options.busyTimeoutMs);
        return options.salvage(fresh, *damaged);
    } catch (...) {
        return 0; // nothing could be read
    }
}

} // namespace

Connection &Database::Worker::ensureOpen(bool ownerGone)
{
    switch (state) {
    case State::Open:
        return *connection;
    case State::Closed:
        throw DatabaseError(QStringLiteral("the database is closed"));
    case State::Starting:
        break;
    }
    // Its owner is gone (its folder may be too, and at the end of the run the
    // table definitions): a file it never opened stays unopened.
    if (ownerGone)
        throw DatabaseError(QStringLiteral("the database is closed"));
    // A failed open is not kept: a lock held elsewhere or a folder made later
    // must not disable the database for the rest of the run.
    QString failure;
    try {
        const QString path = options.path ? options.path() : QString();
        if (path.isEmpty())
            throw DatabaseError(QStringLiteral("no database path"));
        movedAside.clear();
        connection = openSound(path);
        if (options.onOpen)
            options.onOpen(*connection);
        if (!movedAside.isEmpty())
            noteMovedAside(salvageFrom(options, *connection, movedAside));
        // Nobody watches what creation and upgrades wrote.
        connection->takeWrittenTables();
        state = State::Open;
        return *connection;
    } catch (const std::exception &e) {
        failure = core::errorText(e);
    } catch (...) {
        failure = QStringLiteral("the database could not be opened");
    }
    // Moved aside all the same: the owner is told, with nothing carried over.
    if (!movedAside.isEmpty())
        noteMovedAside(0);
    connection.reset();
    throw DatabaseError(failure);
}

void Database::Worker::noteMovedAside(int carried)
{
    Database *db = owner;
    post([db, aside = movedAside, damage = damageFound, carried] { db->noteDamage(aside, damage, carried); });
    movedAside.clear();
}

void Database::Worker::runJob(Job &job, bool ownerGone)
{
    std::exception_ptr error;
    if (job.close) {
        connection.reset();
        state = State::Closed;
    } else {
        try {
            job.work(ensureOpen(ownerGone));
        } catch (...) {
            error = std::current_exception();
        }
    }
    QSet<QString> written;
    if (connection)
        written = connection->takeWrittenTables();
    if (job.done)
        post([done = std::move(job.done), error] { done(error); });
    if (!written.isEmpty()) {
        Database *db = owner;
        post([db, written] { db->tablesWritten(written); });
    }
}

void Database::Worker::loop()
{
    for (;;) {
        Job job;
        bool ownerGone = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty())
                break;
            job = std::move(queue.front());
            queue.pop_front();
            ownerGone = stopping;
        }
        runJob(job, ownerGone);
    }
    connection.reset();
}

namespace {

// The databases not yet shut down. A task that is never resumed can keep one
// alive past the end of the run; its worker must not outlive the application
// object, or it would run while static data is destroyed. Never freed, so that
// a database destroyed during static destruction still finds it.
std::set<Database *> &liveDatabases()
{
    static auto *live = new std::set<Database *>;
    return *live;
}

void shutDownLiveDatabases()
{
    const std::set<Database *> live = liveDatabases();
    for (Database *db : live)
        db->shutDown();
}

} // namespace

Database::Database(Options options, QObject *parent) : QObject(parent), worker_(std::make_unique<Worker>())
{
    worker_->owner = this;
    worker_->options = std::move(options);
    Worker *worker = worker_.get();
    worker_->thread.reset(QThread::create([worker] { worker->loop(); }));
    worker_->thread->setObjectName(QStringLiteral("zumbel-sqlite"));
    worker_->thread->start();
    // Routines run as the application object goes, and are forgotten then.
    static QCoreApplication *hooked = nullptr;
    if (QCoreApplication *app = QCoreApplication::instance(); app && app != hooked) {
        hooked = app;
        qAddPostRoutine(shutDownLiveDatabases);
    }
    liveDatabases().insert(this);
}

Database::~Database()
{
    shutDown();
}

void Database::shutDown()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_one();
    worker_->thread->wait();
    liveDatabases().erase(this);
}

void Database::submit(std::function<void(Connection &)> work, std::function<void(std::exception_ptr)> done)
{
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopping)
            throw DatabaseError(QStringLiteral("the database is closed"));
        worker_->queue.push_back(Worker::Job{std::move(work), std::move(done), false});
    }
    worker_->wake.notify_one();
}

QCoro::Task<void> Database::batch(Batch batch)
{
    if (batch.empty())
        co_return;
    auto task = run([batch = std::move(batch)](Connection &c) { batch.runOn(c); });
    co_await task;
}

namespace {

class CloseAwaiter {
public:
    explicit CloseAwaiter(std::function<void(std::function<void(std::exception_ptr)>)> send)
        : send_(std::move(send)) { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller)
    {
        send_([caller](std::exception_ptr) { caller.resume(); });
    }
    void await_resume() const noexcept { }

private:
    std::function<void(std::function<void(std::exception_ptr)>)> send_;
};

} // namespace

QCoro::Task<void> Database::close()
{
    Worker *worker = worker_.get();
    {
        std::lock_guard lock(worker->mutex);
        if (worker->stopping)
            co_return; // shut down: closed already
    }
    CloseAwaiter awaiter([worker](std::function<void(std::exception_ptr)> done) {
        {
            std::lock_guard lock(worker->mutex);
            worker->queue.push_back(Worker::Job{{}, std::move(done), true});
        }
        worker->wake.notify_one();
    });
    co_await awaiter;
}

void Database::noteDamage(const QString &aside, const QString &damage, int carried)
{
    damagedAside_ = aside;
    carriedOver_ = carried;
    damageTold_ = false;
    Q_EMIT damagedFileMovedAside(aside, damage);
}

bool Database::takeDamageNotice()
{
    if (damagedAside_.isEmpty() || damageTold_)
        return false;
    damageTold_ = true;
    return true;
}

void Database::tablesWritten(const QSet<QString> &tables)
{
    // Copy first: a callback may add or drop watches while we go.
    std::vector<std::shared_ptr<detail::WatchEntry>> hit;
    for (auto it = watches_.begin(); it != watches_.end();) {
        auto entry = it->lock();
        if (!entry || entry->cancelled) {
            it = watches_.erase(it);
            continue;
        }
        if (entry->tables.intersects(tables))
            hit.push_back(std::move(entry));
        ++it;
    }
    for (const auto &entry : hit) {
        if (entry->cancelled)
            continue;
        if (entry->running)
            entry->dirty = true;
        else
            entry->rerun();
    }
}

} // namespace zumbel::platform::sqlite

#include "moc_database.cpp"
