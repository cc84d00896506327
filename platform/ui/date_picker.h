// The date picker: a month calendar between a first and a last selectable
// date; answers the chosen date, or nothing on cancel or dismissal.
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QDate>
#include <QLocale>
#include <optional>

class QCalendarWidget;

namespace zumbel::platform::ui {

class MonthCalendar;

struct DatePickerOptions {
    // Only the first day of a month can be chosen; paging to another month
    // chooses its first day, and the headline shows the month and year.
    bool monthsOnly = false;
    // The title; empty: the kit's "Select date".
    QString helpText;
    // A caption over the chosen date; empty: none.
    QString fieldLabel;
    // Month and weekday names; none: the kit's locale.
    std::optional<QLocale> locale;
};

class DatePicker : public ModalDialog {
    Q_OBJECT
public:
    DatePicker(WindowHost *host, QDate initial, QDate first, QDate last, DatePickerOptions options = {});

    QCalendarWidget *calendar() const;
    QDate date() const;

    static QCoro::Task<std::optional<QDate>> pick(WindowHost *host, QDate initial, QDate first, QDate last,
                                                  DatePickerOptions options = {});

private:
    void retext();

    DatePickerOptions options_;
    MonthCalendar *calendar_;
    QLabel *caption_;
    QLabel *selected_;
};

} // namespace zumbel::platform::ui
