/*
 * Counts the held bytes in one total and one sum per address under a single mutex, so that take()
 * checks and books both limits in one step.
 */
#include "backend/server/body_budget.h"

namespace zumbel::backend {

BodyBudget::BodyBudget(qint64 total, qint64 perAddress) : total_(total), perAddress_(perAddress) { }

BodyBudget &BodyBudget::shared()
{
    static BodyBudget budget(kBodyBudgetBytes, kBodyBudgetPerAddressBytes);
    return budget;
}

bool BodyBudget::take(const QString &address, qint64 bytes)
{
    QMutexLocker lock(&mutex_);
    qint64 &mine = byAddress_[address];
    if (held_ + bytes > total_ || mine + bytes > perAddress_) {
        // The [] above inserted a zero entry for an unknown address; it is removed again so that
        // refused clients leave nothing behind in the map.
        if (mine == 0)
            byAddress_.remove(address);
        return false;
    }
    held_ += bytes;
    mine += bytes;
    return true;
}

void BodyBudget::give(const QString &address, qint64 bytes)
{
    QMutexLocker lock(&mutex_);
    held_ -= bytes;
    const auto it = byAddress_.find(address);
    if (it != byAddress_.end() && (*it -= bytes) <= 0)
        byAddress_.erase(it);
}

qint64 BodyBudget::held() const
{
    QMutexLocker lock(&mutex_);
    return held_;
}

} // namespace zumbel::backend
