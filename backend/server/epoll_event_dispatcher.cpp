#include "backend/server/epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace zumbel::backend {

namespace {

constexpr int kMaxEvents = 256; // per wait; the rest come with the next
constexpr qint64 kNsPerMs = 1000 * 1000;

// What each kind of notifier (read, write, exception) asks for, and what wakes it:
// as with poll, a hang-up or an error wakes them all.
constexpr uint32_t kAsked[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
constexpr uint32_t kWakes[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR,
                                EPOLLPRI | EPOLLHUP | EPOLLERR};

qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 * kNsPerMs + t.tv_nsec;
}

// Whole milliseconds, rounded up so that a wait never ends before the timer is due.
int msUntil(qint64 dueNs, qint64 nowNs)
{
    if (dueNs <= nowNs)
        return 0;
    return int(std::min<qint64>((dueNs - nowNs + kNsPerMs - 1) / kNsPerMs, INT_MAX));
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent), epoll_(epoll_create1(EPOLL_CLOEXEC)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wake_;
    if (epoll_ < 0 || wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e) != 0) {
        const int error = errno;
        if (epoll_ >= 0)
            ::close(epoll_);
        if (wake_ >= 0)
            ::close(wake_);
        throw std::system_error(error, std::generic_category(), "epoll event dispatcher");
    }
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    ::close(epoll_);
    ::close(wake_);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted_.store(false);
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool notifiers = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    // Whatever is posted from now on wakes the wait below.
    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted_.load();
    if (mayWait)
        emit aboutToBlock();
    if (interrupted_.load())
        return false;
    int timeoutMs = mayWait ? -1 : 0;
    if (mayWait && timers && !byDue_.empty())
        timeoutMs = msUntil(byDue_.begin()->first, nowNs());

    int handled = wait(notifiers, timeoutMs);
    if (notifiers)
        handled += activateNotifiers();
    if (timers)
        handled += activateTimers();
    return handled > 0;
}

int EpollEventDispatcher::wait(bool notifiers, int timeoutMs)
{
    epoll_event events[kMaxEvents];
    int count = 0;
    if (notifiers) {
        count = epoll_wait(epoll_, events, kMaxEvents, timeoutMs);
    } else {
        pollfd woken{wake_, POLLIN, 0};
        count = ::poll(&woken, 1, timeoutMs);
        if (count > 0) {
            events[0].events = EPOLLIN;
            events[0].data.fd = wake_;
        }
    }
    if (count < 0) {
        if (errno != EINTR)
            qErrnoWarning("EpollEventDispatcher: waiting failed");
        return 0;
    }
    int handled = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_) {
            // Read before the flag is cleared: a wake-up in between is seen by
            // the next pass, which sends what was posted.
            eventfd_t ignored = 0;
            eventfd_read(wake_, &ignored);
            wakeUpSent_.store(false);
            ++handled;
            continue;
        }
        const auto watched = watched_.constFind(fd);
        if (watched == watched_.constEnd())
            continue;
        for (int type = 0; type < 3; ++type) {
            QSocketNotifier *notifier = watched->notifiers[type];
            if (notifier && (events[i].events & kWakes[type]) && !pending_.contains(notifier))
                pending_.append(notifier);
        }
    }
    return handled;
}

int EpollEventDispatcher::activateNotifiers()
{
    int sent = 0;
    // Taken one by one: a handler may disable (and so unlist) the others.
    while (!pending_.isEmpty()) {
        QSocketNotifier *notifier = pending_.takeFirst();
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
        ++sent;
    }
    return sent;
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    Watched &watched = watched_[fd];
    if (watched.notifiers[type] && watched.notifiers[type] != notifier)
        qWarning("EpollEventDispatcher: several notifiers of one type for socket %d", fd);
    watched.notifiers[type] = notifier;
    watch(fd, watched);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    // Queued for activation even when another notifier took its socket since.
    pending_.removeOne(notifier);
    const auto watched = watched_.find(fd);
    if (watched == watched_.end() || watched->notifiers[type] != notifier)
        return;
    watched->notifiers[type] = nullptr;
    watch(fd, *watched);
    if (!watched->notifiers[0] && !watched->notifiers[1] && !watched->notifiers[2])
        watched_.erase(watched);
}

void EpollEventDispatcher::watch(int fd, const Watched &watched)
{
    epoll_event e{};
    for (int type = 0; type < 3; ++type) {
        if (watched.notifiers[type])
            e.events |= kAsked[type];
    }
    e.data.fd = fd;
    if (e.events == 0) {
        // Fails harmlessly for a descriptor already closed: the kernel dropped it then.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, &e);
        return;
    }
    // Added when not (or no longer) known under this number: a closed
    // descriptor leaves the set, and its number may come back for another.
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e) == 0)
        return;
    if (errno != ENOENT || epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0)
        qErrnoWarning("EpollEventDispatcher: cannot watch socket %d", fd);
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    unregisterTimer(timerId);
    Timer timer;
    timer.interval = interval;
    timer.type = timerType;
    timer.object = object;
    timer.due = nowNs() + interval * kNsPerMs;
    timers_.insert(timerId, timer);
    byDue_.insert({timer.due, timerId});
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto timer = timers_.find(timerId);
    if (timer == timers_.end())
        return false;
    byDue_.erase({timer->due, timerId});
    timers_.erase(timer);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject *object)
{
    bool any = false;
    for (auto timer = timers_.begin(); timer != timers_.end();) {
        if (timer->object != object) {
            ++timer;
            continue;
        }
        byDue_.erase({timer->due, timer.key()});
        timer = timers_.erase(timer);
        any = true;
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> found;
    for (auto timer = timers_.cbegin(); timer != timers_.cend(); ++timer) {
        if (timer->object == object)
            found.append(TimerInfo(timer.key(), int(timer->interval), timer->type));
    }
    return found;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto timer = timers_.constFind(timerId);
    return timer == timers_.constEnd() ? -1 : msUntil(timer->due, nowNs());
}

int EpollEventDispatcher::activateTimers()
{
    if (byDue_.empty())
        return 0;
    const qint64 now = nowNs();
    // The timers due now; one started meanwhile waits for the next pass.
    QList<int> due;
    for (auto it = byDue_.cbegin(); it != byDue_.cend() && it->first <= now; ++it)
        due.append(it->second);
    int fired = 0;
    for (const int id : due) {
        auto timer = timers_.find(id);
        // Stopped or restarted by an earlier handler.
        if (timer == timers_.end() || timer->due > now)
            continue;
        // Its own handler runs a nested loop: not sent again meanwhile, but
        // moved on, or the loop would find it due at every pass and spin.
        if (timer->firing) {
            setDue(id, *timer, now + std::max<qint64>(timer->interval, 1) * kNsPerMs);
            continue;
        }
        qint64 next = timer->due + timer->interval * kNsPerMs;
        if (next < now)
            next = now + timer->interval * kNsPerMs;
        setDue(id, *timer, next);
        if (timer->interval > 0)
            ++fired;
        timer->firing = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer->object, &event);
        timer = timers_.find(id);
        if (timer != timers_.end())
            timer->firing = false;
    }
    return fired;
}

void EpollEventDispatcher::setDue(int timerId, Timer &timer, qint64 due)
{
    byDue_.erase({timer.due, timerId});
    timer.due = due;
    byDue_.insert({due, timerId});
}

void EpollEventDispatcher::wakeUp()
{
    if (!wakeUpSent_.exchange(true))
        eventfd_write(wake_, 1);
}

void EpollEventDispatcher::interrupt()
{
    interrupted_.store(true);
    wakeUp();
}

} // namespace zumbel::backend
