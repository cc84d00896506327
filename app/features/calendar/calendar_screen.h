// The school calendar (the shell's "/calendar"): a month with markers for
// logs, events and birthdays, the class chips of staff who see every class,
// and the chosen day's list. Administrators add, edit and delete events.
#pragma once

#include "app/data/models/calendar_event.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace zumbel {

class CalendarDaySummary;

namespace platform::ui {
class AsyncView;
class ChoiceChips;
class MonthCalendar;
} // namespace platform::ui

class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    explicit CalendarScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    QDate focusedDay() const { return focused_; }
    QDate selectedDay() const { return selected_; }
    std::optional<QString> selectedClassId() const { return selectedClassId_; }
    platform::ui::MonthCalendar *monthView() const { return calendar_; }

    // As a tap on a day of the month in view.
    void chooseDay(const QDate &day);

    // The days the month view offers.
    static QDate firstDay() { return QDate(2024, 1, 1); }
    static QDate lastDay() { return QDate(2030, 1, 1); }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void pageTo(int year, int month);
    void chooseDefaultClass();
    void refreshEvents();
    void openDailyLog();
    QString schoolId() const;
    QCoro::Task<void> showEventSheet(std::optional<CalendarEvent> event);
    QCoro::Task<void> deleteEvent(CalendarEvent event);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;

    QLabel *title_ = nullptr;
    QPushButton *add_ = nullptr;
    platform::ui::AsyncView *view_ = nullptr;
    platform::ui::ChoiceChips *classChips_ = nullptr;
    platform::ui::MonthCalendar *calendar_ = nullptr;
    CalendarDaySummary *summary_ = nullptr;

    QDate focused_;
    QDate selected_;
    std::optional<QString> selectedClassId_;
    bool defaultClassPending_ = false;
    bool restoringView_ = false;
};

} // namespace zumbel
