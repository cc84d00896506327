/*
 * Builds the calendar event form, shows it as a modal sheet and stores the result through the
 * events repository. The constructor lays out the widgets once, mostly without texts, and render()
 * then sets texts, colours and visibility; it can run again after a change because it leaves the
 * typed title and description alone. Dates and class ids live in members, while the other input
 * stays in the widgets until eventToSave() gathers it all. save() checks the input, waits for the
 * repository, passes on afterSave and then closes the sheet; after a failure the sheet stays open
 * and shows a message.
 */
#include "app/features/calendar/event_form_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/features/calendar/calendar_labels.h"
#include "app/features/calendar/calendar_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::WindowHost;

namespace {

// The order here is the order of the chips. The constructor indexes the entries one by one while
// render() loops over the array for the labels, so a further type needs an entry both here and in
// setOptions().
const CalendarEventType kTypes[] = {CalendarEventType::schoolEvent, CalendarEventType::marketDay,
                                    CalendarEventType::holiday, CalendarEventType::celebration,
                                    CalendarEventType::other};

// The label stays empty here. render() sets the text and finds two of the three labels by this
// object name.
QLabel *sectionLabel(QWidget *parent, const QString &name)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->setProperty("textRole", QStringLiteral("titleSmall"));
    return label;
}

// The minimum height leaves room for the two lines that render() writes on the button, a label
// above a date.
QPushButton *dateBox(QWidget *parent, const QString &name)
{
    auto *box = new QPushButton(parent);
    box->setObjectName(name);
    box->setMinimumHeight(56);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

} // namespace

// The connections come last, after the first selections are set, so no chip signal can reach
// render() before the widgets it uses exist. The one render() at the end then fills them in.
EventFormSheet::EventFormSheet(platform::state::ProviderContainer &container, Options options, QWidget *parent)
    : QWidget(parent), container_(&container), options_(std::move(options)),
      scaffold_(this,
                {.scrolls = false,
                 .titleName = QStringLiteral("eventFormHeading"),
                 .titleStyle = {},
                 .margins = QMargins(24, 4, 24, 28)})
{
    setObjectName(QStringLiteral("eventFormSheet"));
    // While the classes load or after they failed, the sheet works without any.
    if (const QList<SchoolClass> *classes = options_.classes.valueOrNull(); classes && !options_.classes.hasError())
        classes_ = *classes;
    const std::optional<CalendarEvent> &event = options_.event;
    // A new event starts as a single day: both ends take initialDate, so the day count stays
    // hidden until the two differ.
    start_ = event ? event->startDate() : options_.initialDate;
    end_ = event ? event->endDate() : options_.initialDate;
    // Ids missing from classes_ are taken too, so saving an edit does not drop a class that the
    // form could not offer.
    if (event)
        classIds_ = event->targetClassIds();

    QVBoxLayout *column = scaffold_.column();
    scaffold_.title()->setProperty("textRole", QStringLiteral("headlineSmall"));

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("eventTitleField"));
    title_->setText(event ? event->title() : QString());
    column->addWidget(title_);
    description_ = new platform::ui::AutoGrowTextEdit(this, 1, 2);
    description_->setObjectName(QStringLiteral("eventDescriptionField"));
    description_->setPlainText(event ? event->description().value_or(QString()) : QString());
    column->addWidget(description_);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(8);
    startBox_ = dateBox(this, QStringLiteral("eventStartBox"));
    endBox_ = dateBox(this, QStringLiteral("eventEndBox"));
    auto *arrow = new platform::ui::TextLabel(this);
    arrow->setObjectName(QStringLiteral("eventDatesArrow"));
    // Equal stretch shares the width between the two date boxes, and the arrow keeps its own size.
    dates->addWidget(startBox_, 1);
    dates->addWidget(arrow);
    dates->addWidget(endBox_, 1);
    column->addLayout(dates);
    days_ = new platform::ui::TextLabel(this);
    days_->setObjectName(QStringLiteral("eventDaysLabel"));
    column->addWidget(days_);

    column->addWidget(sectionLabel(this, QStringLiteral("eventTypeLabel")));
    types_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                           platform::ui::ChipGroup::Arrangement::Wrap, this);
    types_->setObjectName(QStringLiteral("eventTypeChips"));
    types_->setShowCheckmark(false);
    column->addWidget(types_);
    // The wire string is the chip's id: setSelected(), the label map in render() and the parsing
    // in eventToSave() depend on the same strings. The label part stays empty until render().
    types_->setOptions({{wireString(kTypes[0]), {}, eventTypeIconName(kTypes[0])},
                        {wireString(kTypes[1]), {}, eventTypeIconName(kTypes[1])},
                        {wireString(kTypes[2]), {}, eventTypeIconName(kTypes[2])},
                        {wireString(kTypes[3]), {}, eventTypeIconName(kTypes[3])},
                        {wireString(kTypes[4]), {}, eventTypeIconName(kTypes[4])}});
    types_->setSelected(wireString(event ? event->eventType() : CalendarEventType::schoolEvent));

    column->addWidget(sectionLabel(this, QStringLiteral("eventVisibilityLabel")));
    scopes_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                            platform::ui::ChipGroup::Arrangement::Wrap, this);
    scopes_->setObjectName(QStringLiteral("eventScopeChips"));
    scopes_->setShowCheckmark(false);
    // render() and save() compare the selected id with the classSpecific string to decide whether
    // the classes matter.
    scopes_->setOptions({{wireString(CalendarEventScope::schoolWide), {}, QStringLiteral("school")},
                         {wireString(CalendarEventScope::classSpecific), {}, QStringLiteral("group")}});
    scopes_->setSelected(wireString(event ? event->scope() : CalendarEventScope::schoolWide));
    column->addWidget(scopes_);

    classesLabel_ = sectionLabel(this, QStringLiteral("eventClassesLabel"));
    column->addWidget(classesLabel_);
    classChips_ = new platform::ui::MultiSelectChips(platform::ui::ChipGroup::Arrangement::Wrap, this);
    classChips_->setObjectName(QStringLiteral("eventClassChips"));
    // Class names are data and not translated texts, so they go in here and render() sets no
    // labels for these chips.
    QList<platform::ui::ChipOption> classOptions;
    for (const SchoolClass &schoolClass : classes_)
        classOptions.append(platform::ui::ChipOption(schoolClass.id(), schoolClass.name()));
    classChips_->setOptions(classOptions);
    column->addWidget(classChips_);

    yearly_ = new platform::ui::SwitchRow(QString(), this);
    yearly_->setObjectName(QStringLiteral("eventYearlySwitch"));
    yearly_->setIconName(QStringLiteral("repeat"));
    yearly_->setChecked(event && event->isYearly());
    column->addWidget(yearly_);

    column->addSpacing(4);
    // The same saving_ flag serves the submit button and the action in save(). Its callback runs
    // render(), which brings the button up to date.
    scaffold_.addSubmit(
        QStringLiteral("eventSaveButton"), saving_, [this] { save(); }, 48);

    // Another type changes the colours of the selected chip.
    connect(types_, &platform::ui::ChipGroup::selectionChanged, this, [this] { render(); });
    // Another scope shows or hides the class chips.
    connect(scopes_, &platform::ui::ChipGroup::selectionChanged, this, [this] { render(); });
    // This goes to the member and not to render(), since no other widget depends on which classes
    // are chosen.
    connect(classChips_, &platform::ui::ChipGroup::selectionChanged, this, [this] { takeClassChoice(); });
    connect(startBox_, &QPushButton::clicked, this, [this] { pickStart(); });
    connect(endBox_, &QPushButton::clicked, this, [this] { pickEnd(); });
    render();
}

// The sheet's bool result is dropped, so a caller learns of a stored event through
// options.afterSave and not from this task.
QCoro::Task<void> EventFormSheet::open(platform::state::ProviderContainer &container, WindowHost *host, Options options)
{
    // Made inside the host, whose window holds the texts and colours.
    auto *form = new EventFormSheet(container, std::move(options), host);
    // A long form scrolls in the sheet, which takes at most the window's height.
    auto showing = platform::ui::ModalSheet::show<bool>(host, form);
    co_await std::move(showing);
}

// Keeps end_ from falling before start_ by pulling it along. With 10 to 12 May, a start of 15 May
// gives 15 to 15 May, while a start of 11 May leaves the end at 12 May.
void EventFormSheet::setStartDate(const QDate &date)
{
    start_ = date;
    if (end_ < start_)
        end_ = start_;
    render();
}

void EventFormSheet::setEndDate(const QDate &date)
{
    // An earlier date is raised to the start: with a start of 10 May, 8 May becomes 10 May. The
    // end picker already begins at start_, but this setter is public and holds the rule for other
    // callers too.
    end_ = std::max(date, start_);
    render();
}

// Merges the chips' choice into classIds_ without losing ids that have no chip. The first pass
// keeps the earlier order and drops an id only if it was offered and is no longer chosen; the
// second appends the new ones. With chips a and b, stored [x, a] and chosen [b], x stays, a goes
// and b is added, giving [x, b].
void EventFormSheet::takeClassChoice()
{
    QSet<QString> offered;
    for (const SchoolClass &schoolClass : classes_)
        offered.insert(schoolClass.id());
    const QStringList chosen = classChips_->selected();
    QStringList next;
    for (const QString &id : classIds_) {
        if (!offered.contains(id) || chosen.contains(id))
            next.append(id);
    }
    for (const QString &id : chosen) {
        if (!next.contains(id))
            next.append(id);
    }
    classIds_ = next;
}

void EventFormSheet::render()
{
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    const KitColors adaptive = KitColors::of(this);
    scaffold_.title()->setText(texts->text(options_.event ? QStringLiteral("eventEdit") : QStringLiteral("eventNew")));
    title_->setPlaceholderText(texts->text(QStringLiteral("eventTitle")));
    description_->setPlaceholderText(texts->text(QStringLiteral("eventDescription")));

    const QLocale locale = texts->locale();
    // The month name follows the language of the texts, not the system's locale.
    const auto boxText = [&](const QString &label, const QDate &date) {
        return label + QLatin1Char('\n') + locale.toString(date, QStringLiteral("d MMM yyyy"));
    };
    platform::ui::setButtonText(startBox_, boxText(texts->text(QStringLiteral("eventStart")), start_));
    platform::ui::setButtonText(endBox_, boxText(texts->text(QStringLiteral("eventEnd")), end_));
    // An event of more than one day gets a brand-coloured border on its end box and the day count
    // below.
    const bool span = end_ != start_;
    const QString boxStyle = QStringLiteral("QPushButton { text-align: left; padding: 8px 14px; background: %1; "
                                            "border: 1.5px solid %2; border-radius: 12px; color: %3; }");
    startBox_->setStyleSheet(
        boxStyle.arg(adaptive.inputFill.name(), adaptive.border.name(), adaptive.textPrimary.name()));
    endBox_->setStyleSheet(boxStyle.arg(adaptive.inputFill.name(), (span ? colors.brand : adaptive.border).name(),
                                        adaptive.textPrimary.name()));
    // The lookup goes by object name and the result is used at once, so the name must stay the
    // same as in the constructor.
    findChild<QLabel *>(QStringLiteral("eventDatesArrow"))
        ->setPixmap(KitIcons::pixmap(QStringLiteral("arrow_forward"), 18, adaptive.textHint, devicePixelRatioF()));
    days_->setVisible(span);
    // Both ends count: 10 to 12 May gives 3.
    days_->setText(texts->format(QStringLiteral("eventDays"), {{"n", QString::number(dayCount(start_, end_))}}));
    days_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(colors.brand.name()));

    findChild<QLabel *>(QStringLiteral("eventTypeLabel"))->setText(texts->text(QStringLiteral("eventType")));
    QHash<QString, QString> typeLabels;
    for (CalendarEventType type : kTypes)
        typeLabels.insert(wireString(type), localizedEventType(*texts, type));
    types_->setLabels(typeLabels);
    restyleTypeChips();

    findChild<QLabel *>(QStringLiteral("eventVisibilityLabel"))
        ->setText(texts->text(QStringLiteral("eventVisibility")));
    scopes_->setLabels(
        {{wireString(CalendarEventScope::schoolWide), localizedEventScope(*texts, CalendarEventScope::schoolWide)},
         {wireString(CalendarEventScope::classSpecific),
          localizedEventScope(*texts, CalendarEventScope::classSpecific)}});
    // With no chip selected the optional is empty and compares unequal, which counts as not
    // class-specific.
    const bool specific = scopes_->selected() == wireString(CalendarEventScope::classSpecific);
    // Without a class list there is nothing to pick, so this part stays hidden even for a
    // class-specific event. Ids already in classIds_ remain and are still saved.
    const bool showClasses = specific && !classes_.isEmpty();
    classesLabel_->setText(texts->text(QStringLiteral("eventSelectClasses")));
    classesLabel_->setVisible(showClasses);
    classChips_->setVisible(showClasses);
    classChips_->setSelected(classIds_);

    yearly_->setTitle(texts->text(QStringLiteral("eventRepeatYearly")));
    yearly_->setSubtitle(texts->text(QStringLiteral("eventRepeatYearlyHint")));
    scaffold_.renderSubmit(
        texts->text(options_.event ? QStringLiteral("eventSaveChanges") : QStringLiteral("eventAddToCalendar")));
}

void EventFormSheet::restyleTypeChips()
{
    // The chip id is turned back into the type, whose default colour then gives both the 15
    // percent tint and the full tone.
    const CalendarEventType type = calendarEventTypeFromString(types_->selected().value_or(QString()));
    const QColor color = defaultColor(type);
    types_->setSelectedColors(platform::ui::withOpacity(color, 0.15), color);
}

// Reads the widgets as they are at the call, so save() calls it before its first wait.
CalendarEvent EventFormSheet::eventToSave() const
{
    CalendarEvent::Fields f;
    // A new event has no id here; save() hands createId_ to the repository separately.
    f.id = options_.event ? options_.event->id() : QString();
    f.schoolId = options_.schoolId;
    f.title = title_->text().trimmed();
    const QString description = description_->toPlainText().trimmed();
    // A description of blanks only is stored as none, not as an empty text.
    f.description = description.isEmpty() ? std::nullopt : std::optional(description);
    f.startDate = start_;
    f.endDate = end_;
    f.eventType = calendarEventTypeFromString(types_->selected().value_or(QString()));
    f.scope = calendarEventScopeFromString(scopes_->selected().value_or(QString()));
    // The ids go along whatever the scope, so a school-wide event can carry them too.
    f.targetClassIds = classIds_;
    // The form has no colour field: an edit keeps the event's own colour.
    f.color = options_.event ? options_.event->color() : std::nullopt;
    f.isYearly = yearly_->isChecked();
    return CalendarEvent(f);
}

// The range is not limited by the current end, because setStartDate() moves the end when needed.
// The sheet can be destroyed while the picker is open, hence the QPointer check after the wait.
QCoro::Task<void> EventFormSheet::pickStart()
{
    QPointer<EventFormSheet> self(this);
    auto picking = platform::ui::DatePicker::pick(WindowHost::of(this), start_, firstDate(), lastDate());
    const std::optional<QDate> picked = co_await std::move(picking);
    if (picked && self)
        self->setStartDate(*picked);
}

QCoro::Task<void> EventFormSheet::pickEnd()
{
    QPointer<EventFormSheet> self(this);
    // The range begins at start_, so the picker offers no end before the start.
    auto picking = platform::ui::DatePicker::pick(WindowHost::of(this), end_, start_, lastDate());
    const std::optional<QDate> picked = co_await std::move(picking);
    if (picked && self)
        self->setEndDate(*picked);
}

QCoro::Task<void> EventFormSheet::save()
{
    // Blanks count as no title. The save ends here without a message.
    if (title_->text().trimmed().isEmpty())
        co_return;
    const auto texts = AppLocalizations::of(this);
    const bool specific = scopes_->selected() == wireString(CalendarEventScope::classSpecific);
    // This also stops a class-specific event when no classes could be offered and none were
    // stored.
    if (specific && classIds_.isEmpty()) {
        WindowHost::of(this)->showMessage(
            platform::ui::MessageBarRequest(texts->text(QStringLiteral("eventSelectAtLeastOneClass"))));
        co_return;
    }
    // The input checks come first, so a rejected form does not start an action or touch saving_.
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // What is needed after the wait is copied into locals first, since the sheet may be gone by
    // then. From there on the code reaches it only through action.
    const bool editing = options_.event.has_value();
    const platform::ui::DataCallback afterSave = options_.afterSave;
    auto repository = container_->read(calendarEventsRepositoryProvider);
    const CalendarEvent event = eventToSave();
    try {
        if (editing) {
            auto updating = repository->updateEvent(event);
            co_await std::move(updating);
        } else {
            // A failed create leaves the sheet open, and the next press sends the same createId_
            // again.
            auto creating = repository->createEvent(event, createId_);
            co_await std::move(creating);
        }
    } catch (...) {
        // The exception is captured as a pointer, which keeps it alive for the lambda. Edits and
        // creates have their own special messages; if neither applies, told is empty and the
        // general calendarError text with the failure is shown.
        action.forWidget([&texts, editing, failure = std::current_exception()](EventFormSheet &sheet) {
            const std::optional<QString> told = editing
                ? storedEarlierMessage(*texts, failure)
                : createOutcomeMessage(*texts, failure, texts->text(QStringLiteral("eventAddToCalendar")));
            WindowHost::of(&sheet)->showMessage(platform::ui::MessageBarRequest(told.value_or(
                texts->format(QStringLiteral("calendarError"), {{"error", failureText(*texts, failure)}}))));
        });
        co_return;
    }
    // Runs after the repository has succeeded and before the sheet closes, so a failed save does
    // not trigger it.
    action.forData(afterSave);
    action.forWidget([](EventFormSheet &sheet) {
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel

#include "moc_event_form_sheet.cpp"
