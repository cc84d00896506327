// The 24-hour time picker: answers the chosen time, or nothing on cancel or dismissal.
#pragma once

#include "platform/ui/modal_dialog.h"

#include <QTime>

class QSpinBox;

namespace zumbel::platform::ui {

class TimePicker : public ModalDialog {
    Q_OBJECT
public:
    TimePicker(WindowHost *host, QTime initial);

    QTime time() const;
    void setTime(QTime time);
    QSpinBox *hourBox() const { return hour_; }
    QSpinBox *minuteBox() const { return minute_; }

    static QCoro::Task<std::optional<QTime>> pick(WindowHost *host, QTime initial);

private:
    void retext();

    QSpinBox *hour_;
    QSpinBox *minute_;
    QLabel *hourLabel_;
    QLabel *minuteLabel_;
};

} // namespace zumbel::platform::ui
