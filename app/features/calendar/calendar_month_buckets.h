// What the calendar shows on each day of the month in view: the class's logs,
// the events (yearly ones moved into the year in view), the birthdays, and
// the coloured markers drawn under the day.
#pragma once

#include "app/data/models/calendar_event.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/daily_log.h"
#include "app/data/models/staff_birthday.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace zumbel {

// "yyyy-MM-dd" of the day, the year as its plain number.
QString dateKey(const QDate &day);

class CalendarMonthBuckets {
public:
    // Only days of the focused day's month are filled.
    CalendarMonthBuckets(const QDate &focused, const QList<DailyLog> &logs, const QList<CalendarEvent> &events,
                         const QList<ChildBirthday> &childBirthdays, const QList<StaffBirthday> &staffBirthdays);

    QList<DailyLog> logs(const QDate &day) const { return logs_.value(day); }
    QList<CalendarEvent> events(const QDate &day) const { return events_.value(dateKey(day)); }
    QList<ChildBirthday> childBirthdays(const QDate &day) const { return childBirthdays_.value(dateKey(day)); }
    QList<StaffBirthday> staffBirthdays(const QDate &day) const { return staffBirthdays_.value(dateKey(day)); }

    // Green for logs, each distinct event's colour, amber once for birthdays.
    QList<QColor> markers(const QDate &day) const;

    static QColor logColor() { return QColor(0xFF9DC49C); }
    static QColor birthdayColor() { return QColor(0xFFFFB300); }

private:
    void addEvent(const CalendarEvent &event, const QDate &first, const QDate &last);
    bool inMonth(const QDate &day) const { return day.year() == year_ && day.month() == month_; }

    int year_;
    int month_;
    QHash<QDate, QList<DailyLog>> logs_;
    QHash<QString, QList<CalendarEvent>> events_;
    QHash<QString, QList<ChildBirthday>> childBirthdays_;
    QHash<QString, QList<StaffBirthday>> staffBirthdays_;
};

} // namespace zumbel
