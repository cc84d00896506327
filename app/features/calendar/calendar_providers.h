// The calendar's repository and the lists the school calendar shows: a
// month's events, a class's logs of a month, a class's children's birthdays
// and the school's staff birthdays. The lists are kept for the whole run
// until invalidated.
#pragma once

#include "app/data/models/calendar_event.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/daily_log.h"
#include "app/data/models/staff_birthday.h"
#include "app/data/repositories/calendar_events_repository.h"
#include "platform/state/state.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <tuple>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<CalendarEventsRepository>> calendarEventsRepositoryProvider;

// A month of a school's calendar.
struct MonthEventsKey {
    int month = 1; // 1 … 12
    QString schoolId;
    int year = 0;

    bool operator<(const MonthEventsKey &other) const
    {
        return std::tie(month, schoolId, year) < std::tie(other.month, other.schoolId, other.year);
    }
};

// A class and the calendar's focused day, whose year and month name the
// month wanted: two focused days of one month are two members.
struct MonthLogsKey {
    QString classId;
    QDate month;

    bool operator<(const MonthLogsKey &other) const
    {
        return std::tie(classId, month) < std::tie(other.classId, other.month);
    }
};

// The events overlapping the month, then the yearly events starting in that
// month (of any year) not already listed. An empty school id gives none.
extern const platform::state::FutureProviderFamily<QList<CalendarEvent>, MonthEventsKey> monthEventsProvider;
// The class's daily logs of the month, without their entry lists; a failed
// read stays a failure.
extern const platform::state::FutureProviderFamily<QList<DailyLog>, MonthLogsKey> monthLogsProvider;
// Keyed by class id; an empty id gives none.
extern const platform::state::FutureProviderFamily<QList<ChildBirthday>, QString> classBirthdaysProvider;
// Keyed by school id; an empty id gives none. The profile page invalidates
// it after a staff member changes their own birthday.
extern const platform::state::FutureProviderFamily<QList<StaffBirthday>, QString> staffBirthdaysProvider;

// The first and last day of a month.
QDate firstDayOfMonth(int year, int month);
QDate lastDayOfMonth(int year, int month);

} // namespace zumbel
