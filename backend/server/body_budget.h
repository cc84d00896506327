// Bytes of request bodies the stand-in holds at once, over all connections
// and per client address. The HTTP parser keeps a whole body in memory until
// its request is answered, so the per-request limit alone lets parallel
// uploads take memory without bound; a body that does not fit is refused
// before it is read.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

namespace zumbel::backend {

// About twice each body is in memory while its request runs.
inline constexpr qint64 kBodyBudgetBytes = 256 * 1024 * 1024;
inline constexpr qint64 kBodyBudgetPerAddressBytes = 128 * 1024 * 1024;

class BodyBudget {
public:
    BodyBudget(qint64 total, qint64 perAddress);
    // The process's budget, of kBodyBudgetBytes and kBodyBudgetPerAddressBytes.
    static BodyBudget &shared();

    // Takes bytes for a body from address; false, taking nothing, when they
    // would pass either limit.
    bool take(const QString &address, qint64 bytes);
    void give(const QString &address, qint64 bytes);
    qint64 held() const;

private:
    const qint64 total_;
    const qint64 perAddress_;
    mutable QMutex mutex_;
    qint64 held_ = 0;
    QHash<QString, qint64> byAddress_;
};

} // namespace zumbel::backend
