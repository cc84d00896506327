#include "app/features/calendar/calendar_month_buckets.h"

#include <QSet>

namespace zumbel {

namespace {

// The month and day moved into year; a day past the month's end runs on into
// the next month (29 February is 1 March in a common year).
QDate inYear(int year, const QDate &date)
{
    return QDate(year, date.month(), 1).addDays(date.day() - 1);
}

} // namespace

QString dateKey(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

CalendarMonthBuckets::CalendarMonthBuckets(const QDate &focused, const QList<DailyLog> &logs,
                                           const QList<CalendarEvent> &events,
                                           const QList<ChildBirthday> &childBirthdays,
                                           const QList<StaffBirthday> &staffBirthdays)
    : year_(focused.year()), month_(focused.month())
{
    for (const DailyLog &log : logs)
        logs_[log.logDate()].append(log);
    for (const CalendarEvent &event : events) {
        if (!event.isYearly()) {
            addEvent(event, event.startDate(), event.endDate());
            continue;
        }
        const QDate first = inYear(year_, event.startDate());
        const QDate last = inYear(year_, event.endDate());
        if (last >= first) {
            addEvent(event, first, last);
        } else {
            // Over New Year: the run that starts in this year and the one that ends in it.
            addEvent(event, first, inYear(year_ + 1, event.endDate()));
            addEvent(event, inYear(year_ - 1, event.startDate()), last);
        }
    }
    for (const ChildBirthday &birthday : childBirthdays) {
        const QDate day = inYear(year_, birthday.dateOfBirth());
        if (inMonth(day))
            childBirthdays_[dateKey(day)].append(birthday);
    }
    for (const StaffBirthday &birthday : staffBirthdays) {
        const QDate day = inYear(year_, birthday.dateOfBirth());
        if (inMonth(day))
            staffBirthdays_[dateKey(day)].append(birthday);
    }
}

void CalendarMonthBuckets::addEvent(const CalendarEvent &event, const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return;
    // Only the month's own days: a long event is not walked day by day.
    const QDate monthStart(year_, month_, 1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    for (QDate day = std::max(first, monthStart); day <= std::min(last, monthEnd); day = day.addDays(1))
        events_[dateKey(day)].append(event);
}

QList<QColor> CalendarMonthBuckets::markers(const QDate &day) const
{
    QList<QColor> colors;
    if (logs_.contains(day))
        colors << logColor();
    QSet<QString> seen;
    for (const CalendarEvent &event : events(day)) {
        if (seen.contains(event.id()))
            continue;
        seen.insert(event.id());
        colors << event.displayColor();
    }
    const QString key = dateKey(day);
    if (childBirthdays_.contains(key) || staffBirthdays_.contains(key))
        colors << birthdayColor();
    return colors;
}

} // namespace zumbel
