// The database as the GUI thread sees it. One worker thread owns the one
// SQLite connection; statements go to it as messages and run one at a time in
// the order they arrive, and each caller awaits its own result here. The file
// is opened by the first statement, under the worker's lock: statements that
// arrive meanwhile wait. A failed open fails the statements that asked for it;
// the next statement tries again. Once shut down (by its owner, or when the
// application object goes) the worker is joined and the file is never opened
// again, even while a forgotten task still holds this object.
#pragma once

#include "platform/sqlite/batch.h"
#include "platform/sqlite/connection.h"
#include "platform/sqlite/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zumbel::platform::sqlite {

namespace detail {

struct WatchEntry {
    QSet<QString> tables;
    std::function<void()> rerun;
    bool running = false;
    bool dirty = false;
    bool cancelled = false;
};

} // namespace detail

class Database : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Resolved on the worker when the file is first opened; a throw fails the open.
        std::function<QString()> path;
        // Creation and upgrades, run on the worker right after the file opens.
        std::function<void(Connection &)> onOpen;
        // How long a statement waits for a lock another connection holds.
        int busyTimeoutMs = 5000;
        // Check the file when it opens; a damaged one is renamed (kept, with
        // the date in its name) and a fresh file takes its place.
        bool moveDamagedAside = false;
        // Run once a fresh file has taken a damaged one's place (after
        // onOpen), with the damaged file opened: carries over what can still
        // be read of it and answers how many rows. A throw carries none.
        std::function<int(Connection &fresh, Connection &damaged)> salvage = {};
    };

    // Starts the worker at once; the file opens with the first statement.
    explicit Database(Options options, QObject *parent = nullptr);
    // Shuts down, see shutDown().
    ~Database() override;

    // Runs work(connection) on the worker; resolves on this object's thread.
    // work must capture by value: it runs after the caller has moved on.
    template<typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F &, Connection &>>;

    QCoro::Task<void> batch(Batch batch);

    // Runs query now and again after every write to one of tables, and hands
    // each result to onResult on this object's thread. Writes arriving while
    // the query runs make it run once more afterwards.
    template<typename T>
    Subscription watch(QStringList tables, std::function<T(Connection &)> query,
                       std::function<void(const T &)> onResult, std::function<void(std::exception_ptr)> onError = {});

    // Closes the file after what is queued; later statements fail.
    QCoro::Task<void> close();

    // For the owner going away: runs what is queued on a file already open
    // (statements queued before it opened fail instead of opening it), closes
    // the file and joins the worker before returning. Later statements fail
    // at once. Safe to call more than once.
    void shutDown();

    // Where a damaged file was moved this run; empty when none was.
    QString damagedFileAside() const { return damagedAside_; }
    // The rows salvage carried over from it.
    int carriedOverFromDamaged() const { return carriedOver_; }
    // True the first time it is asked after a damaged file was moved aside,
    // so that the user is told once.
    bool takeDamageNotice();

Q_SIGNALS:
    // A damaged file was moved to aside and a fresh one opened.
    void damagedFileMovedAside(const QString &aside, const QString &damage);

public:
    // The primitive: work runs on the worker, done runs here with the error
    // work (or the open) threw, if any. Throws DatabaseError once shut down.
    void submit(std::function<void(Connection &)> work, std::function<void(std::exception_ptr)> done);

private:
    struct Worker;
    void tablesWritten(const QSet<QString> &tables);

    void noteDamage(const QString &aside, const QString &damage, int carried);

    std::unique_ptr<Worker> worker_;
    std::vector<std::weak_ptr<detail::WatchEntry>> watches_;
    QString damagedAside_;
    int carriedOver_ = 0;
    bool damageTold_ = false;
};

namespace detail {

// Awaits one piece of work on the worker. The work is sent when the caller
// suspends, so calls made one after another arrive in that order.
template<typename T>
class WorkAwaiter {
public:
    WorkAwaiter(Database &db, std::function<T(Connection &)> work) : db_(db), work_(std::move(work)) { }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        db_.submit(
            [this](Connection &c) {
                if constexpr (std::is_void_v<T>)
                    work_(c);
                else
                    result_.emplace(work_(c));
            },
            [this, caller](std::exception_ptr error) {
                error_ = error;
                caller.resume();
            });
    }

    T await_resume()
    {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result_);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    Database &db_;
    std::function<T(Connection &)> work_;
    std::optional<Stored> result_;
    std::exception_ptr error_;
};

} // namespace detail

template<typename F>
auto Database::run(F work) -> QCoro::Task<std::invoke_result_t<F &, Connection &>>
{
    using T = std::invoke_result_t<F &, Connection &>;
    detail::WorkAwaiter<T> awaiter(*this, std::function<T(Connection &)>(std::move(work)));
    if constexpr (std::is_void_v<T>)
        co_await awaiter;
    else
        co_return co_await awaiter;
}

template<typename T>
Subscription Database::watch(QStringList tables, std::function<T(Connection &)> query,
                             std::function<void(const T &)> onResult, std::function<void(std::exception_ptr)> onError)
{
    auto entry = std::make_shared<detail::WatchEntry>();
    entry->tables = QSet<QString>(tables.begin(), tables.end());
    std::weak_ptr<detail::WatchEntry> weak = entry;
    entry->rerun = [this, weak, query = std::move(query), onResult = std::move(onResult),
                    onError = std::move(onError)] {
        auto self = weak.lock();
        if (!self || self->cancelled)
            return;
        self->running = true;
        self->dirty = false;
        auto result = std::make_shared<std::optional<T>>();
        try {
            submit([query, result](Connection &c) { result->emplace(query(c)); },
                   [weak, result, onResult, onError](std::exception_ptr error) {
                       auto live = weak.lock();
                       if (!live || live->cancelled)
                           return;
                       live->running = false;
                       if (error) {
                           if (onError)
                               onError(error);
                       } else {
                           onResult(**result);
                       }
                       if (live->dirty && !live->cancelled)
                           live->rerun();
                   });
        } catch (...) {
            // Shut down: nothing will run the query again.
            self->running = false;
            if (onError)
                onError(std::current_exception());
        }
    };
    watches_.push_back(entry);
    entry->rerun();
    return Subscription(entry);
}

} // namespace zumbel::platform::sqlite
