#include "backend/server/connection_tally.h"

namespace zumbel::backend {

ConnectionTally::ConnectionTally(int perAddress) : perAddress_(perAddress) { }

bool ConnectionTally::take(const QString &address)
{
    QMutexLocker lock(&mutex_);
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
    QMutexLocker lock(&mutex_);
    const auto it = byAddress_.find(address);
    if (it != byAddress_.end() && --*it <= 0)
        byAddress_.erase(it);
}

int ConnectionTally::held(const QString &address) const
{
    QMutexLocker lock(&mutex_);
    return byAddress_.value(address);
}

} // namespace zumbel::backend
