// The date picker: a month calendar between a first and a last selectable
// date; answers the chosen date, or nothing on cancel or dismissal.
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QDate>

class QCalendarWidget;

namespace zumbel::platform::ui {

class DatePicker : public ModalDialog {
    Q_OBJECT
public:
    DatePicker(WindowHost *host, QDate initial, QDate first, QDate last);

    QCalendarWidget *calendar() const { return calendar_; }
    QDate date() const;

    static QCoro::Task<std::optional<QDate>> pick(WindowHost *host, QDate initial, QDate first, QDate last);

private:
    void retext();

    QCalendarWidget *calendar_;
    QLabel *selected_;
};

} // namespace zumbel::platform::ui
