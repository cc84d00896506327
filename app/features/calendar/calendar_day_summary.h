// The list under the month: the selected day's heading, its birthdays and
// events, then its attendance with the way to its daily log, a loading
// placeholder, or the notice of a day without a log.
#pragma once

#include "app/data/models/calendar_event.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/daily_log.h"
#include "app/data/models/staff_birthday.h"

#include <QDate>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zumbel {

class CalendarDaySummary : public QWidget {
    Q_OBJECT
public:
    struct Day {
        QDate day;
        QList<DailyLog> logs;
        QList<CalendarEvent> events;
        QList<ChildBirthday> childBirthdays;
        QList<StaffBirthday> staffBirthdays;
        QString classId; // empty when none is chosen
        bool loading = false;
        bool administrator = false;
    };

    explicit CalendarDaySummary(QWidget *parent = nullptr);

    void setDay(const Day &day);

signals:
    void editRequested(const CalendarEvent &event);
    void deleteRequested(const CalendarEvent &event);
    void dailyLogRequested();

private:
    QWidget *attendanceCard(const Day &day);

    QLabel *heading_;
    QWidget *items_ = nullptr;
    QVBoxLayout *column_;
};

} // namespace zumbel
