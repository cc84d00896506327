/*
 * Shows the school calendar and keeps it in step with the providers and the user's choices. The
 * state is the focused day, which names the month in view, the selected day, whose list is shown
 * below, and the chosen class. Handlers change that state and call render(), which watches the
 * providers, sorts their lists into CalendarMonthBuckets and hands the results to the month view
 * and the day summary. The watcher calls render() again when watched data changes. Adding, editing
 * and deleting events run as coroutines beside this path.
 */
#include "app/features/calendar/calendar_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/calendar/calendar_day_summary.h"
#include "app/features/calendar/calendar_month_buckets.h"
#include "app/features/calendar/calendar_providers.h"
#include "app/features/calendar/event_form_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/async_view.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/shimmer_list.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;
using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::WindowHost;

namespace {

// A list's current value; empty while it has none or after a failure.
template<typename T>
QList<T> listOf(const AsyncValue<QList<T>> &state)
{
    // A failed list counts as empty, so one failing read leaves its own entries out while the rest
    // of the month is still drawn.
    if (state.hasError() || !state.valueOrNull())
        return {};
    return *state.valueOrNull();
}

bool isAdministrator(const std::optional<AppUser> &user)
{
    // Without a user the role is empty, and an empty optional equals neither role, so the answer
    // is false.
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
}

} // namespace

CalendarScreen::CalendarScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container), watcher_(new ProviderWatcher(container, this, [this] { render(); })),
      focused_(QDate::currentDate()), selected_(QDate::currentDate())
{
    setObjectName(QStringLiteral("calendarScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 16, 16, 8);
    title_ = new platform::ui::TextLabel(bar);
    title_->setObjectName(QStringLiteral("calendarTitle"));
    title_->setProperty("textRole", QStringLiteral("titleLarge"));
    barRow->addWidget(title_, 1);
    outer->addWidget(bar);

    view_ = new platform::ui::AsyncView(this);
    outer->addWidget(view_, 1);
    view_->setLoadingWidget(shimmerPage(4, 72, 10));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    // The column stops growing at 720 pixels; on a wider window the wrapper around it takes the
    // remaining width and keeps it in the middle.
    body->setMaximumWidth(720);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    classChips_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                                platform::ui::ChipGroup::Arrangement::ScrollRow, body);
    classChips_->setObjectName(QStringLiteral("calendarClassChips"));
    classChips_->setShowCheckmark(false);
    classChips_->setFixedHeight(48);
    classChips_->setContentsMargins(12, 0, 12, 0);
    column->addWidget(classChips_);
    calendar_ = new platform::ui::MonthCalendar(body);
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setDateRange(firstDay(), lastDay());
    calendar_->setNeighbourDaysShown(false);
    // Set before the signals are connected, so this first selection cannot reach chooseDay() or
    // pageTo() while the screen is still being built.
    calendar_->setSelectedDate(selected_);
    column->addWidget(calendar_);
    summary_ = new CalendarDaySummary(body);
    column->addWidget(summary_);
    column->addStretch();
    auto *centred = new QWidget(scroll);
    auto *centredRow = new QHBoxLayout(centred);
    centredRow->setContentsMargins(0, 0, 0, 0);
    centredRow->addWidget(body);
    scroll->setWidget(centred);
    view_->setDataWidget(scroll);

    // The button is a child of the screen but in no layout, so that it can float over the list:
    // resizeEvent() places it and render() raises it above the view.
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("calendarAddEvent"));
    add_->setProperty("variant", QStringLiteral("fab"));
    add_->setFixedSize(56, 56);
    add_->setIconSize(QSize(26, 26));

    connect(classChips_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
        // An empty selection is ignored, so a class once chosen is never cleared from here.
        if (const std::optional<QString> chosen = classChips_->selected()) {
            selectedClassId_ = *chosen;
            render();
        }
    });
    connect(calendar_, &QCalendarWidget::clicked, this, &CalendarScreen::chooseDay);
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, &CalendarScreen::pageTo);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The coroutines take the event by value, so the signal's reference need not outlive the call.
    connect(summary_, &CalendarDaySummary::editRequested, this,
            [this](const CalendarEvent &event) { showEventSheet(event); });
    connect(summary_, &CalendarDaySummary::deleteRequested, this,
            [this](const CalendarEvent &event) { deleteEvent(event); });
    connect(summary_, &CalendarDaySummary::dailyLogRequested, this, &CalendarScreen::openDailyLog);
    connect(add_, &QPushButton::clicked, this, [this] { showEventSheet(std::nullopt); });
    render();
}

void CalendarScreen::chooseDay(const QDate &day)
{
    selected_ = day;
    // focused_ has to change before the calendar does. Selecting 2 April while March is in view
    // turns the page, and the signal for that calls pageTo(2025, 4) in the middle of
    // setSelectedDate(); it finds April already focused and returns, so the choice is drawn once
    // and the focused day stays the 2nd instead of becoming the 1st.
    focused_ = day;
    if (calendar_->selectedDate() != day)
        calendar_->setSelectedDate(day);
    render();
}

void CalendarScreen::pageTo(int year, int month)
{
    if (focused_.year() == year && focused_.month() == month)
        return;
    // Paging moves only the month in view; the chosen day stays.
    focused_ = std::clamp(QDate(year, month, 1), firstDay(), lastDay());
    render();
}

QString CalendarScreen::schoolId() const
{
    // Reads the user once for an action; render() watches the same provider instead, so that a
    // change of user redraws the screen.
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    return user ? user->schoolId().value_or(QString()) : QString();
}

// Redraws everything from the current state and can be called at any time once the constructor has
// built the widgets. Until the classes are there it stops early, and the month's lists are not
// asked for.
void CalendarScreen::render()
{
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("calendar")));
    add_->setIcon(KitIcons::icon(QStringLiteral("add"), 26, colors.onBrand));

    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    const QString school = user ? user->schoolId().value_or(QString()) : QString();
    const bool administrator = isAdministrator(user);
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    const bool allClasses = role && canViewAllClasses(*role);
    add_->setVisible(administrator);
    add_->raise();

    const AsyncValue<QList<SchoolClass>> classesState = watcher_->watch(schoolClassesProvider);
    if (classesState.hasError()) {
        view_->showError(
            texts->format(QStringLiteral("calendarError"), {{"error", failureText(*texts, classesState.error())}}));
        return;
    }
    // Tests for a value rather than for loading, so classes already held stay on screen even if
    // the state is loading again.
    if (!classesState.valueOrNull()) {
        view_->showLoading();
        return;
    }
    view_->showData();
    const QList<SchoolClass> &classes = *classesState.valueOrNull();
    // The pending flag keeps several renders in a row from queueing the choice more than once. The
    // timer is bound to this screen and does not fire after its destruction.
    if (!selectedClassId_ && !classes.isEmpty() && !defaultClassPending_) {
        // Not while this render runs: after the frame.
        defaultClassPending_ = true;
        QTimer::singleShot(0, this, &CalendarScreen::chooseDefaultClass);
    }

    classChips_->setVisible(allClasses && classes.size() > 1);
    QList<platform::ui::ChipOption> options;
    for (const SchoolClass &schoolClass : classes)
        options.append(platform::ui::ChipOption(schoolClass.id(), schoolClass.name()));
    classChips_->setOptions(options);
    classChips_->setSelected(selectedClassId_);

    const QString classId = selectedClassId_.value_or(QString());
    // Without a class these stand as finished empty lists, not as loading ones; otherwise the
    // summary would show loading although nothing is being read.
    AsyncValue<QList<DailyLog>> logs = AsyncValue<QList<DailyLog>>::data({});
    AsyncValue<QList<ChildBirthday>> childBirthdays = AsyncValue<QList<ChildBirthday>>::data({});
    if (selectedClassId_) {
        // The key holds the whole focused day, so choosing another day of the same month asks for
        // a different member, while the events key below changes only with month, year or school.
        logs = watcher_->watch(monthLogsProvider(MonthLogsKey{classId, focused_}));
        childBirthdays = watcher_->watch(classBirthdaysProvider(classId));
    }
    const AsyncValue<QList<CalendarEvent>> events = watcher_->watch(
        monthEventsProvider(MonthEventsKey{focused_.month(), school, focused_.year()}));
    const AsyncValue<QList<StaffBirthday>> staffBirthdays = watcher_->watch(staffBirthdaysProvider(school));

    const CalendarMonthBuckets buckets(focused_, listOf(logs), listOf(events), listOf(childBirthdays),
                                       listOf(staffBirthdays));
    QHash<QDate, QList<QColor>> markers;
    // The month check ends the loop after 28 to 31 days: the day after 30 April is in May.
    for (QDate day(focused_.year(), focused_.month(), 1); day.month() == focused_.month(); day = day.addDays(1)) {
        const QList<QColor> dayMarkers = buckets.markers(day);
        if (!dayMarkers.isEmpty())
            markers.insert(day, dayMarkers);
    }
    calendar_->setMarkers(markers);

    CalendarDaySummary::Day day;
    day.day = selected_;
    day.logs = buckets.logs(selected_);
    day.events = buckets.events(selected_);
    day.childBirthdays = buckets.childBirthdays(selected_);
    day.staffBirthdays = buckets.staffBirthdays(selected_);
    day.classId = classId;
    // Birthdays do not hold the list back; they are added by a later render when their read
    // finishes.
    day.loading = logs.isLoading() || events.isLoading();
    day.administrator = administrator;
    summary_->setDay(day);
}

void CalendarScreen::chooseDefaultClass()
{
    // Cleared before the early returns, so that a later render can queue the choice again if no
    // class is found now.
    defaultClassPending_ = false;
    // A chip may have been tapped between the render that queued this call and now; that choice
    // wins.
    if (selectedClassId_)
        return;
    const AsyncValue<QList<SchoolClass>> classesState = container_->read(schoolClassesProvider);
    if (!classesState.valueOrNull() || classesState.valueOrNull()->isEmpty())
        return;
    const QList<SchoolClass> &classes = *classesState.valueOrNull();
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    const std::optional<QString> ownClass = user ? user->classId() : std::nullopt;
    // Someone who sees every class, or has no class of their own, starts with the first in the
    // list; others start with their own class.
    selectedClassId_ = (role && canViewAllClasses(*role)) || !ownClass ? classes.first().id() : *ownClass;
    render();
}

void CalendarScreen::refreshEvents()
{
    const QString school = schoolId();
    if (!school.isEmpty())
        container_->invalidate(monthEventsProvider(MonthEventsKey{focused_.month(), school, focused_.year()}));
}

void CalendarScreen::openDailyLog()
{
    if (!selectedClassId_)
        return;
    container_->read(routerProvider)->push(QStringLiteral("/daily-log/") + *selectedClassId_, selected_);
}

QCoro::Task<void> CalendarScreen::showEventSheet(std::optional<CalendarEvent> event)
{
    EventFormSheet::Options options;
    options.schoolId = schoolId();
    // An existing event opens on its own start date, a new one on the day selected in the
    // calendar.
    options.initialDate = event ? event->startDate() : selected_;
    options.event = event;
    options.classes = container_->read(schoolClassesProvider);
    auto opening = EventFormSheet::open(*container_, WindowHost::of(this), std::move(options));
    co_await std::move(opening);
}

QCoro::Task<void> CalendarScreen::deleteEvent(CalendarEvent event)
{
    platform::ui::WidgetAction action(this, *container_);
    // Fetched before the question is asked: the shared pointer and the copied event live in the
    // coroutine, so the deletion after the wait uses no member of the screen.
    auto repository = container_->read(calendarEventsRepositoryProvider);
    const auto texts = AppLocalizations::of(this);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("calendarDeleteEventTitle"));
    request.message = texts->format(QStringLiteral("calendarDeleteEventMessage"), {{"title", event.title()}});
    request.confirmLabel = texts->text(QStringLiteral("calendarDelete"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    auto asking = platform::ui::ConfirmDialog::ask(WindowHost::of(this), request);
    const bool confirmed = co_await std::move(asking);
    // Checked after the wait, because the dialog can stay open for any length of time; a refusal
    // or a missing container ends here with nothing deleted.
    if (!confirmed || !action.container())
        co_return;
    try {
        auto removing = repository->deleteEvent(event.id());
        co_await std::move(removing);
    } catch (...) {
        // A failed deletion is not reported: the event simply stays.
    }
}

void CalendarScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 24 pixels from the right and bottom edges: on a 400 by 800 screen the
    // 56-pixel button goes to 320, 720.
    add_->move(width() - add_->width() - 24, height() - add_->height() - 24);
}

void CalendarScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Texts and the icon's colour are fetched inside render(), so a new language or palette needs
    // a full redraw. A change event that arrives before the summary exists is passed over, as
    // render() would use widgets that are still null.
    if (summary_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange))
        render();
}

} // namespace zumbel

#include "moc_calendar_screen.cpp"
