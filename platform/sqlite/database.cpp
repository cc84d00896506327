#include "platform/sqlite/database.h"

#include "platform/core/errors.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zumbel::platform::sqlite {

using core::DatabaseError;

struct Database::Worker {
    struct Job {
        std::function<void(Connection &)> work;
        std::function<void(std::exception_ptr)> done;
        bool close = false;
    };

    enum class State { Starting, Open, Failed, Closed };

    Database *owner;
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool stopping = false;
    std::unique_ptr<QThread> thread;

    // Touched by the worker thread only.
    State state = State::Starting;
    QString failure;
    std::unique_ptr<Connection> connection;

    void loop();
    void runJob(Job &job);
    Connection &ensureOpen();
    void post(std::function<void()> call);
};

void Database::Worker::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

Connection &Database::Worker::ensureOpen()
{
    switch (state) {
    case State::Open:
        return *connection;
    case State::Failed:
        throw DatabaseError(failure);
    case State::Closed:
        throw DatabaseError(QStringLiteral("the database is closed"));
    case State::Starting:
        break;
    }
    try {
        const QString path = options.path ? options.path() : QString();
        if (path.isEmpty())
            throw DatabaseError(QStringLiteral("no database path"));
        connection = Connection::open(path);
        if (options.onOpen)
            options.onOpen(*connection);
        // Nobody watches what creation and upgrades wrote.
        connection->takeWrittenTables();
        state = State::Open;
        return *connection;
    } catch (const std::exception &e) {
        connection.reset();
        state = State::Failed;
        failure = core::errorText(e);
    } catch (...) {
        connection.reset();
        state = State::Failed;
        failure = QStringLiteral("the database could not be opened");
    }
    throw DatabaseError(failure);
}

void Database::Worker::runJob(Job &job)
{
    std::exception_ptr error;
    if (job.close) {
        connection.reset();
        if (state != State::Failed)
            state = State::Closed;
    } else {
        try {
            job.work(ensureOpen());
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
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty())
                break;
            job = std::move(queue.front());
            queue.pop_front();
        }
        runJob(job);
    }
    connection.reset();
}

Database::Database(Options options, QObject *parent) : QObject(parent), worker_(std::make_unique<Worker>())
{
    worker_->owner = this;
    worker_->options = std::move(options);
    Worker *worker = worker_.get();
    worker_->thread.reset(QThread::create([worker] { worker->loop(); }));
    worker_->thread->setObjectName(QStringLiteral("zumbel-sqlite"));
    worker_->thread->start();
}

Database::~Database()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_one();
    worker_->thread->wait();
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
    CloseAwaiter awaiter([worker](std::function<void(std::exception_ptr)> done) {
        {
            std::lock_guard lock(worker->mutex);
            worker->queue.push_back(Worker::Job{{}, std::move(done), true});
        }
        worker->wake.notify_one();
    });
    co_await awaiter;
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
