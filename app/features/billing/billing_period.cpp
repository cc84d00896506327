/*
 * Pure calendar arithmetic on QDate that reads no clock: callers pass today in.
 */
#include "app/features/billing/billing_period.h"

#include <algorithm>

namespace zumbel {

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate billingDueDate(const QDate &period, int dueDay)
{
    // In a 30-day month 31 gives 30; 0 or less gives 1.
    return QDate(period.year(), period.month(), std::clamp(dueDay, 1, period.daysInMonth()));
}

std::pair<QDate, QDate> billingMonthRange(const QDate &today)
{
    return {QDate(today.year() - 1, 1, 1), QDate(today.year() + 2, 1, 1)};
}

} // namespace zumbel
