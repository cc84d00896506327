// An event dispatcher on Linux epoll, for threads that hold many sockets.
// Qt's own dispatcher hands the kernel every socket of its thread on each
// wake-up, so a worker holding thousands of idle websockets pays for all of
// them whenever any one of its requests moves; epoll keeps the sockets
// registered and reports only the ready ones. Timers are precise.
#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QList>
#include <atomic>
#include <set>
#include <utility>

class QSocketNotifier;

namespace zumbel::backend {

class EpollEventDispatcher : public QAbstractEventDispatcher {
public:
    explicit EpollEventDispatcher(QObject *parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    // Both may be called from any thread.
    void wakeUp() override;
    void interrupt() override;

private:
    // The notifiers of one descriptor: read, write, exception.
    struct Watched {
        QSocketNotifier *notifiers[3] = {};
    };
    struct Timer {
        qint64 interval = 0; // ms
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        qint64 due = 0; // ns on the steady clock
        bool firing = false; // its event is being handled
    };

    // Waits for the descriptors (or only the wake-up) up to timeoutMs (-1: no limit).
    int wait(bool notifiers, int timeoutMs);
    void watch(int fd, const Watched &watched);
    int activateNotifiers();
    int activateTimers();
    void setDue(int timerId, Timer &timer, qint64 due);

    int epoll_ = -1;
    int wake_ = -1; // an eventfd
    std::atomic<bool> wakeUpSent_{false};
    std::atomic<bool> interrupted_{false};
    QHash<int, Watched> watched_;
    QList<QSocketNotifier *> pending_; // ready, their events not sent yet
    QHash<int, Timer> timers_;
    std::set<std::pair<qint64, int>> byDue_; // (due, timer id)
};

} // namespace zumbel::backend
