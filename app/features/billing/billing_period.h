// The month that invoice generation bills and the dates that follow from it.
#pragma once

#include <QDate>
#include <utility>

namespace zumbel {

// The first day of date's month.
QDate firstOfMonth(const QDate &date);

// The period's due date on the stored due day; a day the month lacks (the
// 31st in April, the 29th in most Februaries) falls on its last day.
QDate billingDueDate(const QDate &period, int dueDay);

// The months offered for billing: 1 January of last year to 1 January of
// the year after next, counted from today.
std::pair<QDate, QDate> billingMonthRange(const QDate &today);

} // namespace zumbel
