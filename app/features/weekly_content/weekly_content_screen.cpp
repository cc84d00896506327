/*
 * Shows one class's plan a week at a time and lets the user step between weeks. The selected date
 * is the source of the week: the label, the editor and the check on the arriving state all derive
 * from it through weekStart(). Arrow clicks go to changeWeek(), which empties the editor and asks
 * the notifier for the new week. The notifier's state then comes back through the watcher to
 * render(), which shows the loading page, an error or the editor.
 */
#include "app/features/weekly_content/weekly_content_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/weekly_content/weekly_content_editor.h"
#include "app/features/weekly_content/weekly_content_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/async_view.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;
using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

// Gives the buttons one size but no icon: icons take their colour from the palette, so render()
// sets them.
QToolButton *iconButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    return button;
}

// Month and day are padded to two digits, so March becomes 03.
QString isoDay(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Builds the widgets once, without texts, and leaves those to render(). The first render() must
// come last, because it uses the labels, buttons, view and editor without checking them for null.
WeeklyContentScreen::WeeklyContentScreen(ProviderContainer &container, QString classId, QWidget *parent)
    : QWidget(parent), container_(&container), watcher_(new ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), selected_(QDate::currentDate())
{
    setObjectName(QStringLiteral("weeklyContentScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 10, 16, 4);
    back_ = iconButton(bar, QStringLiteral("weeklyBack"));
    barRow->addWidget(back_);
    title_ = new platform::ui::TextLabel(bar);
    title_->setObjectName(QStringLiteral("weeklyTitle"));
    title_->setProperty("textRole", QStringLiteral("titleLarge"));
    barRow->addWidget(title_, 1);
    outer->addWidget(bar);

    auto *selector = new QWidget(this);
    selector->setObjectName(QStringLiteral("weekSelector"));
    auto *selectorRow = new QHBoxLayout(selector);
    selectorRow->setContentsMargins(16, 4, 16, 8);
    previous_ = iconButton(selector, QStringLiteral("weekPrevious"));
    next_ = iconButton(selector, QStringLiteral("weekNext"));
    week_ = new platform::ui::TextLabel(selector);
    week_->setObjectName(QStringLiteral("weekLabel"));
    week_->setAlignment(Qt::AlignCenter);
    selectorRow->addWidget(previous_);
    selectorRow->addWidget(week_, 1);
    selectorRow->addWidget(next_);
    outer->addWidget(selector);

    view_ = new platform::ui::AsyncView(this);
    outer->addWidget(view_, 1);
    view_->setLoadingWidget(shimmerPage(5, 90, 8));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area stretches this wrapper to its own width, while the editor inside stops at
    // 720 pixels and is centred in what is left.
    auto *centred = new QWidget(scroll);
    auto *centredRow = new QHBoxLayout(centred);
    centredRow->setContentsMargins(0, 0, 0, 0);
    editor_ = new WeeklyContentEditor(container, classId_, centred);
    editor_->setMaximumWidth(720);
    centredRow->addWidget(editor_);
    scroll->setWidget(centred);
    view_->setDataWidget(scroll);

    connect(back_, &QToolButton::clicked, this, [this] { container_->read(routerProvider)->pop(); });
    connect(previous_, &QToolButton::clicked, this, [this] { changeWeek(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { changeWeek(1); });
    // The class's plan may still be held, on another week, for a planner just closed.
    auto notifier = weeklyContentNotifierProvider(classId_).notifier(container);
    // No read is started when the notifier is already on this week.
    if (notifier->week() != weekStart())
        notifier->loadWeek(classId_, selected_);
    render();
}

// Worked out afresh on each call, so it cannot fall out of step with selected_.
QDate WeeklyContentScreen::weekStart() const
{
    return WeeklyContentRepository::weekStart(selected_);
}

// Expects a Monday, as weekStart() gives: four days on from Monday the 4th is Friday the 8th.
QString WeeklyContentScreen::weekLabel(const QDate &weekStart)
{
    return isoDay(weekStart) + QStringLiteral(" \u2013 ") + isoDay(weekStart.addDays(4));
}

void WeeklyContentScreen::changeWeek(int step)
{
    // By calendar days: a week over a clock change is still seven of them.
    selected_ = selected_.addDays(7 * step);
    // Set before loadWeek() so that the next plan to arrive is loaded into the editor as a new
    // one, not followed as a change to the plan already there.
    awaitingPlan_ = true;
    // The old week's typing goes, and a save of it still running stays out.
    editor_->load(weekStart(), std::nullopt);
    auto notifier = weeklyContentNotifierProvider(classId_).notifier(*container_);
    // The task is not awaited here: loadWeek() turns a failed read into the error state, which
    // render() shows, and the notifier keeps itself alive until it ends.
    notifier->loadWeek(classId_, selected_);
    render();
}

// Runs after a change of state, week, palette or language, so it sets texts and colours anew each
// time. The header is filled in before the state is looked at, which keeps the week label right
// while a plan is loading or has failed.
void WeeklyContentScreen::render()
{
    const auto texts = AppLocalizations::of(this);
    const KitColors colors = KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("weeklyPlanner")));
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    previous_->setIcon(KitIcons::icon(QStringLiteral("chevron_left"), 24, colors.textPrimary));
    next_->setIcon(KitIcons::icon(QStringLiteral("chevron_right"), 24, colors.textPrimary));
    week_->setText(weekLabel(weekStart()));
    week_->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(colors.textPrimary.name()));

    const AsyncValue<WeekPlan> state = watcher_->watch(weeklyContentNotifierProvider(classId_));
    switch (state.form()) {
    case AsyncValue<WeekPlan>::Form::Loading:
        // Whatever plan follows a loading state is a fresh read, so it goes through load().
        awaitingPlan_ = true;
        view_->showLoading();
        return;
    case AsyncValue<WeekPlan>::Form::Error:
        // awaitingPlan_ stays as it was: after a failed load, the next plan to arrive is still
        // loaded as a new one.
        view_->showError(
            texts->format(QStringLiteral("calendarError"), {{"error", failureText(*texts, state.error())}}));
        return;
    case AsyncValue<WeekPlan>::Form::Data:
        break;
    }
    // Another week's plan is never this week's: wait for this week's own.
    if (state.value().weekStart != weekStart()) {
        awaitingPlan_ = true;
        view_->showLoading();
        return;
    }
    // The first plan of a week fills the editor through load(). Later renders of the same week,
    // such as after a save or a palette change, use follow(), since load() would discard what is
    // being typed.
    if (awaitingPlan_) {
        awaitingPlan_ = false;
        editor_->load(weekStart(), state.value().plan);
    } else {
        editor_->follow(weekStart(), state.value().plan);
    }
    view_->showData();
}

void WeeklyContentScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Such events can arrive while the constructor is still running. editor_ is the last widget
    // pointer it sets, so once that is non-null the others render() needs are set too.
    if (editor_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange))
        render();
}

} // namespace zumbel

#include "moc_weekly_content_screen.cpp"
