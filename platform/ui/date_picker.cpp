/*
 * Wraps a month calendar in a modal dialog and hands the chosen date to an awaiting caller. The
 * calendar holds the only copy of the selection: date() reads it, and retext writes it into the
 * headline whenever it changes. OK or activating a selectable day closes with a date, while cancel
 * dismisses the dialog without one. The constructor fills the texts itself at its end, after the
 * calendar has its range and initial date.
 */
#include "platform/ui/date_picker.h"

#include "platform/ui/month_calendar.h"
#include "platform/ui/text_label.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

DatePicker::DatePicker(WindowHost *host, QDate initial, QDate first, QDate last, DatePickerOptions options)
    : ModalDialog(host), options_(std::move(options)), calendar_(new MonthCalendar(panel())),
      caption_(new TextLabel(panel())), selected_(new TextLabel(panel()))
{
    setObjectName(QStringLiteral("datePicker"));
    caption_->setObjectName(QStringLiteral("datePickerCaption"));
    caption_->setProperty("textRole", QStringLiteral("labelMedium"));
    caption_->setVisible(!options_.fieldLabel.isEmpty());
    bodyLayout()->addWidget(caption_);
    selected_->setObjectName(QStringLiteral("datePickerSelected"));
    selected_->setProperty("textRole", QStringLiteral("headlineMedium"));
    bodyLayout()->addWidget(selected_);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    if (options_.locale)
        calendar_->setFixedLocale(*options_.locale);
    // An invalid first or last date leaves that end at the calendar's own limit.
    if (first.isValid())
        calendar_->setMinimumDate(first);
    if (last.isValid())
        calendar_->setMaximumDate(last);
    if (options_.monthsOnly)
        calendar_->setSelectableDayPredicate([](QDate date) { return date.day() == 1; });
    // With monthsOnly just the first of a month is selectable, so an initial 17 March is moved to
    // 1 March.
    if (initial.isValid())
        calendar_->setSelectedDate(options_.monthsOnly ? QDate(initial.year(), initial.month(), 1) : initial);
    calendar_->setMinimumSize(300, 260);
    bodyLayout()->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, &DatePicker::retext);
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) {
        // The calendar may activate a day that the predicate rules out; such a day must not become
        // the answer.
        if (calendar_->isSelectable(date))
            closeWith(date);
    });
    if (options_.monthsOnly) {
        connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
            const QDate shown = calendar_->selectedDate();
            // Paging from May to June selects 1 June, and the resulting selectionChanged updates
            // the headline. The check above leaves the selection alone when the page shown already
            // contains it.
            if (shown.year() != year || shown.month() != month)
                calendar_->setSelectedDate(QDate(year, month, 1));
        });
    }

    addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text, [this] { dismiss(); })
        ->setObjectName(QStringLiteral("pickerCancel"));
    addKitAction([](const KitTexts &t) { return t.ok; }, ActionStyle::Text, [this] { closeWith(date()); })
        ->setObjectName(QStringLiteral("pickerOk"));
    retext();
    if (host)
        connect(host, &WindowHost::textsChanged, this, &DatePicker::retext);
}

QCalendarWidget *DatePicker::calendar() const
{
    return calendar_;
}

QDate DatePicker::date() const
{
    return calendar_->selectedDate();
}

// Runs on each selection change and when the host's texts change. Without a host it falls back to
// default-constructed texts.
void DatePicker::retext()
{
    const KitTexts texts = host() ? host()->texts() : KitTexts();
    setTitle(options_.helpText.isEmpty() ? texts.selectDate : options_.helpText);
    caption_->setText(options_.fieldLabel);
    const QLocale locale = options_.locale.value_or(texts.locale);
    // A locale from the options was already fixed in the constructor, so only the kit's locale is
    // passed on here, to follow a language change.
    if (!options_.locale)
        calendar_->setLocale(locale);
    selected_->setText(
        locale.toString(date(), options_.monthsOnly ? QStringLiteral("MMMM yyyy") : QStringLiteral("ddd, d MMM yyyy")));
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(WindowHost *host, QDate initial, QDate first, QDate last,
                                                   DatePickerOptions options)
{
    auto *picker = new DatePicker(host, initial, first, last, std::move(options));
    picker->open();
    auto waiting = picker->result<QDate>();
    auto date = co_await std::move(waiting);
    // The optional is returned as it is, so the caller can tell a dismissal from a chosen date.
    co_return date;
}

} // namespace zumbel::platform::ui

#include "moc_date_picker.cpp"
