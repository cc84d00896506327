#include "platform/ui/date_picker.h"

#include "platform/ui/month_calendar.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

DatePicker::DatePicker(WindowHost *host, QDate initial, QDate first, QDate last)
    : ModalDialog(host), calendar_(new MonthCalendar(panel())), selected_(new QLabel(panel()))
{
    setObjectName(QStringLiteral("datePicker"));
    selected_->setObjectName(QStringLiteral("datePickerSelected"));
    selected_->setProperty("textRole", QStringLiteral("headlineMedium"));
    bodyLayout()->addWidget(selected_);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    if (first.isValid())
        calendar_->setMinimumDate(first);
    if (last.isValid())
        calendar_->setMaximumDate(last);
    if (initial.isValid())
        calendar_->setSelectedDate(initial);
    calendar_->setMinimumSize(300, 260);
    bodyLayout()->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &DatePicker::retext);
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) { closeWith(date); });

    addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text, [this] { dismiss(); })
        ->setObjectName(QStringLiteral("pickerCancel"));
    addKitAction([](const KitTexts &t) { return t.ok; }, ActionStyle::Text, [this] { closeWith(date()); })
        ->setObjectName(QStringLiteral("pickerOk"));
    retext();
    if (host)
        connect(host, &WindowHost::textsChanged, this, &DatePicker::retext);
}

QDate DatePicker::date() const
{
    return calendar_->selectedDate();
}

void DatePicker::retext()
{
    const KitTexts texts = host() ? host()->texts() : KitTexts();
    setTitle(texts.selectDate);
    calendar_->setLocale(texts.locale);
    selected_->setText(texts.locale.toString(date(), QStringLiteral("ddd, d MMM yyyy")));
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(WindowHost *host, QDate initial, QDate first, QDate last)
{
    auto *picker = new DatePicker(host, initial, first, last);
    picker->open();
    auto waiting = picker->result<QDate>();
    auto date = co_await std::move(waiting);
    co_return date;
}

} // namespace zumbel::platform::ui
