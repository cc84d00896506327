// What the program knows of the connection, for the requests that have a
// local way out: the writes that wait in the outbox and the reads that answer
// from their copy. Offline from the platform's first offline list to its next
// online one; the offline banner follows the same lists. The platform can be
// wrong (the backend reachable although the network is reported down): a
// write then only waits in the outbox for the next drain, and a read shows
// its copy.
#pragma once

#include "platform/backend/query_builder.h"
#include "platform/desktop/connectivity_source.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace zumbel {

class OfflineWatch : public QObject {
    Q_OBJECT

public:
    enum class Use { read, write };

    // Without a source the program never knows itself offline.
    explicit OfflineWatch(std::shared_ptr<platform::desktop::ConnectivitySource> source = {});

    bool offline() const { return offline_; }

    // The answer of the request that start begins. While offline it fails at
    // once without beginning it; when the platform reports offline before the
    // answer it fails then. Either failure is an unreachable backend, as a
    // timeout would be, so the caller queues or reads its copy. A write given
    // up on runs on to its own end: settled() waits for it.
    QCoro::Task<QJsonValue> send(std::function<QCoro::Task<QJsonValue>()> start, Use use);

    // Ends once no write given up on is still under way. Its queued copy must
    // not go out before: the first, landing late, would lay older values over
    // any write sent after it.
    QCoro::Task<void> settled();
    // Whether settled() would wait.
    bool unsettled() const { return unsettled_ > 0; }

    // The failure send() answers offline.
    static std::exception_ptr offlineFailure();

private:
    struct Race;
    // Suspends the caller in waiting until wake() resumes it. Resumed by
    // hand, not by a queued signal: a signal sent twice before its first
    // delivery would resume a coroutine that has since gone on.
    struct Park {
        std::vector<std::coroutine_handle<>> *waiting;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) { waiting->push_back(caller); }
        void await_resume() const noexcept { }
    };
    static void wake(std::vector<std::coroutine_handle<>> &waiting);
    static QCoro::Task<void> run(QPointer<OfflineWatch> watch, std::shared_ptr<Race> race,
                                 QCoro::Task<QJsonValue> request);
    void take(const platform::desktop::ConnectionTypes &types);

    bool offline_ = false;
    bool reported_ = false;
    int unsettled_ = 0;
    // The send() calls waiting for their answer or for offline, and the
    // settled() calls.
    std::vector<std::coroutine_handle<>> sends_;
    std::vector<std::coroutine_handle<>> settling_;
};

// query's answer, through watch when there is one.
QCoro::Task<QJsonValue> sendThrough(OfflineWatch *watch, platform::backend::QueryBuilder query, OfflineWatch::Use use);

// The scope's one watch, on connectivitySourceProvider.
extern const platform::state::Provider<std::shared_ptr<OfflineWatch>> offlineWatchProvider;

} // namespace zumbel
