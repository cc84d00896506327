/*
 * Lets the user choose an hour and a minute in a modal dialog and hands the answer to a waiting
 * coroutine. pick() opens the dialog and awaits its result: OK closes it with the time read from
 * the two boxes, Cancel dismisses it without one. The boxes are the only store of the chosen time.
 * Title and labels are filled at construction and again whenever the host's texts change.
 */
#include "platform/ui/time_picker.h"

#include "platform/ui/text_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

namespace {

// Two digits always ("07"), wrapping past the ends like a clock.
class TwoDigitSpinBox : public QSpinBox {
public:
    TwoDigitSpinBox(int maximum, QWidget *parent) : QSpinBox(parent)
    {
        // The maximum is included: stepping up from 59 gives 0, and the hour box does not move
        // with it.
        setRange(0, maximum);
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setMinimumWidth(96);
        setProperty("textRole", QStringLiteral("pickerDigits"));
    }

protected:
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

} // namespace

TimePicker::TimePicker(WindowHost *host, QTime initial)
    : ModalDialog(host), hour_(new TwoDigitSpinBox(23, panel())), minute_(new TwoDigitSpinBox(59, panel())),
      hourLabel_(new TextLabel(panel())), minuteLabel_(new TextLabel(panel()))
{
    setObjectName(QStringLiteral("timePicker"));
    hour_->setObjectName(QStringLiteral("timePickerHour"));
    minute_->setObjectName(QStringLiteral("timePickerMinute"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    auto *colon = new TextLabel(QStringLiteral(":"), panel());
    colon->setProperty("textRole", QStringLiteral("pickerDigits"));
    grid->addWidget(hour_, 0, 0);
    grid->addWidget(colon, 0, 1);
    grid->addWidget(minute_, 0, 2);
    for (auto *label : {hourLabel_, minuteLabel_}) {
        label->setProperty("textRole", QStringLiteral("bodySmall"));
        label->setAlignment(Qt::AlignCenter);
    }
    grid->addWidget(hourLabel_, 1, 0);
    grid->addWidget(minuteLabel_, 1, 2);
    bodyLayout()->addLayout(grid);
    setTime(initial.isValid() ? initial : QTime(0, 0));

    addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text, [this] { dismiss(); })
        ->setObjectName(QStringLiteral("pickerCancel"));
    addKitAction([](const KitTexts &t) { return t.ok; }, ActionStyle::Text, [this] { closeWith(time()); })
        ->setObjectName(QStringLiteral("pickerOk"));
    retext();
    if (host)
        connect(host, &WindowHost::textsChanged, this, &TimePicker::retext);
}

QTime TimePicker::time() const
{
    return QTime(hour_->value(), minute_->value());
}

void TimePicker::setTime(QTime time)
{
    // Seconds are dropped. An invalid QTime reports -1 for both parts, which the boxes' range
    // raises to 0.
    hour_->setValue(time.hour());
    minute_->setValue(time.minute());
}

void TimePicker::retext()
{
    // Without a host the default-constructed texts are used, and no connection exists to replace
    // them later.
    const KitTexts texts = host() ? host()->texts() : KitTexts();
    setTitle(texts.selectTime);
    hourLabel_->setText(texts.hour);
    minuteLabel_->setText(texts.minute);
}

QCoro::Task<std::optional<QTime>> TimePicker::pick(WindowHost *host, QTime initial)
{
    auto *picker = new TimePicker(host, initial);
    picker->open();
    auto waiting = picker->result<QTime>();
    // The picker may be deleted by the time this resumes, for instance along with its host, so
    // nothing below touches the pointer.
    auto time = co_await std::move(waiting);
    co_return time;
}

} // namespace zumbel::platform::ui

#include "moc_time_picker.cpp"
