/*
 * Bounds the connections one client address may hold. The peer address becomes a key through
 * clientKey(), take() counts a connection in under that key, and give() must follow once for each
 * take() that returned true. The counts share one hash behind a mutex, so several threads can use
 * a tally.
 */
#include "backend/server/connection_tally.h"

#include <QHostAddress>
#include <algorithm>
#include <limits>
#include <sys/resource.h>

namespace zumbel::backend {

QString clientKey(const QHostAddress &address)
{
    if (address.isLoopback())
        return QStringLiteral("loopback");
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok); // an IPv4 client of an IPv6 socket too
    return ok ? QHostAddress(v4).toString() : address.toString();
}

qint64 raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit is still capped by the kernel (fs.nr_open).
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_max == RLIM_INFINITY) {
            raised.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_NOFILE, &raised);
        }
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_cur);
}

// Clamped in 64 bits before the cast, so an unlimited limit cannot overflow int: 1024 gives 768,
// 1048576 gives 5000, and 0 gives 1.
int defaultConnectionsPerAddress(qint64 descriptorLimit)
{
    return int(std::clamp<qint64>(descriptorLimit - kReservedDescriptors, 1, kDefaultConnectionsPerAddress));
}

ConnectionTally::ConnectionTally(int perAddress, std::function<void()> given)
    : perAddress_(perAddress), given_(std::move(given))
{
}

bool ConnectionTally::take(const QString &address)
{
    QMutexLocker lock(&mutex_);
    // The lookup inserts a zero for a new address; when the bound is zero or less it is removed
    // again, so refused addresses do not pile up.
    int &mine = byAddress_[address];
    if (mine >= perAddress_) {
        if (mine == 0)
            byAddress_.remove(address);
        return false;
    }
    ++mine;
    return true;
}

void ConnectionTally::give(const QString &address)
{
    {
        QMutexLocker lock(&mutex_);
        const auto it = byAddress_.find(address);
        if (it != byAddress_.end() && --*it <= 0)
            byAddress_.erase(it);
    }
    // Runs after the lock is released: the mutex is not recursive, so a callback that calls take()
    // or held() would otherwise deadlock.
    if (given_)
        given_();
}

int ConnectionTally::held(const QString &address) const
{
    QMutexLocker lock(&mutex_);
    return byAddress_.value(address);
}

} // namespace zumbel::backend
