/*
 * Builds every page of the screen once in the constructor; after that render() picks which one
 * shows and fills it. It runs at construction, when a watched provider changes and when the day is
 * changed. Children come first: without them the header and body are left as they are. The body
 * then shows the closed notice, the log error, the loading rows or the list, in that order of
 * precedence. The logs come from a notifier shared by the whole program, so load() names this
 * screen's class and day on each call.
 */
#include "app/features/daily_log/daily_log_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_scaffold.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/children/children_providers.h"
#include "app/features/daily_log/daily_log_header.h"
#include "app/features/daily_log/daily_log_list.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/school/school_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/text_label.h"
#include "shared/shimmer_list.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zumbel {

using platform::state::AsyncValue;
using platform::state::ProviderContainer;

DailyLogTarget dailyLogTarget(const platform::router::Extra &extra)
{
    // A bare date-time is tried first and carries no child.
    if (const auto date = extra.as<QDateTime>())
        return {date, std::nullopt};
    DailyLogTarget target;
    if (const auto map = extra.as<QVariantMap>()) {
        const QVariant date = map->value(QStringLiteral("date"));
        // The type must match exactly: toDateTime() would also convert text, so a date sent as
        // text is ignored while a childId beside it is still taken. A missing key gives an invalid
        // QVariant, which fails the same test.
        if (date.metaType() == QMetaType::fromType<QDateTime>())
            target.date = date.toDateTime();
        const QVariant child = map->value(QStringLiteral("childId"));
        if (child.metaType() == QMetaType::fromType<QString>())
            target.childId = child.toString();
    }
    return target;
}

// The school-day test goes first, so a Saturday that isSchoolDay() accepts is a school day, not a
// weekend. Only a refused date is sorted by weekday, Monday being 1: a holiday on a Friday (5) is
// closed, one on a Saturday (6) is a weekend.
DailyLogDayKind dailyLogDayKind(const QDate &date, const std::optional<SchoolModules> &modules,
                                const std::optional<QSet<QString>> &holidays)
{
    if (isSchoolDay(date, modules ? *modules : SchoolModules::defaults(), holidays.value_or(QSet<QString>())))
        return DailyLogDayKind::schoolDay;
    return date.dayOfWeek() >= Qt::Saturday ? DailyLogDayKind::weekend : DailyLogDayKind::closed;
}

// Without a date the screen opens on the present moment, time of day included; changeDate()
// carries that time along.
DailyLogScreen::DailyLogScreen(ProviderContainer &container, QString classId, std::optional<QDateTime> date,
                               std::optional<QString> childId, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), childId_(std::move(childId)),
      selectedDate_(date.value_or(QDateTime::currentDateTime()))
{
    setObjectName(QStringLiteral("dailyLogScreen"));
    PageScaffold page(this,
                      {.name = QStringLiteral("dailyLog"),
                       .titleBar = false,
                       .errorName = QStringLiteral("dailyLogChildrenError"),
                       .loading =
                           [](QWidget *frame) {
                               auto *loading = new ShimmerList(5, 80, 10, frame);
                               loading->setContentsMargins(16, 16, 16, 0);
                               return loading;
                           },
                       .margins = QMargins(0, 0, 0, 24),
                       .spacing = 0});
    pages_ = page.states();
    QWidget *content = page.content();
    QVBoxLayout *column = page.column();
    header_ = new DailyLogHeader(content);
    column->addWidget(header_);

    body_ = new QStackedWidget(content);
    auto *bodyLoading = new ShimmerList(5, 80, 10, body_);
    bodyLoading->setContentsMargins(16, 16, 16, 0);
    // Added first so that it holds index 0, by which render() selects it; the other pages are
    // selected by pointer and may change order.
    body_->addWidget(bodyLoading);
    logsError_ = new platform::ui::TextLabel(body_);
    logsError_->setObjectName(QStringLiteral("dailyLogLogsError"));
    logsError_->setAlignment(Qt::AlignCenter);
    logsError_->setWordWrap(true);
    logsError_->setContentsMargins(24, 40, 24, 40);
    body_->addWidget(logsError_);
    list_ = new DailyLogList(container, body_);
    body_->addWidget(list_);

    closed_ = new QWidget(body_);
    closed_->setObjectName(QStringLiteral("dailyLogClosed"));
    auto *notice = new QVBoxLayout(closed_);
    notice->setContentsMargins(32, 48, 32, 48);
    notice->setSpacing(12);
    closedBadge_ = new platform::ui::TextLabel(closed_);
    closedBadge_->setFixedSize(88, 88);
    closedBadge_->setAlignment(Qt::AlignCenter);
    closedTitle_ = new platform::ui::TextLabel(closed_);
    closedTitle_->setObjectName(QStringLiteral("dailyLogClosedTitle"));
    closedTitle_->setAlignment(Qt::AlignCenter);
    closedLine_ = new platform::ui::TextLabel(closed_);
    closedLine_->setObjectName(QStringLiteral("dailyLogClosedLine"));
    closedLine_->setAlignment(Qt::AlignCenter);
    closedLine_->setWordWrap(true);
    notice->addWidget(closedBadge_, 0, Qt::AlignHCenter);
    notice->addWidget(closedTitle_);
    notice->addWidget(closedLine_);
    notice->addStretch();
    body_->addWidget(closed_);
    column->addWidget(body_);
    column->addStretch();

    // Does nothing when there is no page to go back to.
    connect(header_, &DailyLogHeader::backRequested, this, [this] {
        auto router = container_->read(routerProvider);
        if (router->canPop())
            router->pop();
    });
    connect(header_, &DailyLogHeader::previousDay, this, [this] { changeDate(-1); });
    // On the current day a tap on the next day is ignored.
    connect(header_, &DailyLogHeader::nextDay, this, [this] {
        if (!isToday())
            changeDate(1);
    });
    // Comes last because render() writes to the header, the body and the notice made above.
    render();
}

// Reads the clock on each call: once midnight passes, a screen left open on that day no longer
// counts as today, and the next render passes this on to the header and the list.
bool DailyLogScreen::isToday() const
{
    return selectedDate_.date() == QDate::currentDate();
}

void DailyLogScreen::changeDate(int days)
{
    // QDateTime::addDays steps calendar days in local time: across a
    // daylight saving change a midnight date stays at midnight.
    selectedDate_ = selectedDate_.addDays(days);
    // Renders before loading so that the header moves to the new day at once. The notifier may
    // still hold the old day's logs then, which is why the list is also told whether its day is
    // loaded.
    render();
    load();
}

void DailyLogScreen::load()
{
    classDailyLogNotifierProvider.notifier(*container_)->load(classId_, selectedDate_);
}

void DailyLogScreen::render()
{
    // All five watches stand before the early return below, so a change in the logs, modules or
    // holidays is noticed even while the children are still loading.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto childrenState = watcher_->watch(classChildrenProvider(classId_));
    const AsyncValue<QList<DailyLog>> logsState = watcher_->watch(classDailyLogNotifierProvider);
    const auto modulesState = watcher_->watch(schoolModulesProvider);
    const auto holidaysState = watcher_->watch(schoolHolidaysProvider);

    // First shown, and after a reconnection refresh emptied the list: load
    // the shown class and day once the current frame is drawn.
    auto notifier = classDailyLogNotifierProvider.notifier(*container_);
    if (notifier->builds() != loadedOnBuild_) {
        // Noted before the load is queued, so that a second render in the same build does not
        // queue another: going from 0 to build 1 queues one load, and the next render finds 1
        // equal to 1.
        loadedOnBuild_ = notifier->builds();
        // With this as its context the timer is dropped if the screen is destroyed first. load()
        // reads selectedDate_ when it runs, so a day changed in the meantime is the one loaded.
        QTimer::singleShot(0, this, [this] { load(); });
    }

    const auto *loadedChildren = pages_->showState(childrenState, [&texts](std::exception_ptr failure) {
        return texts->format(QStringLiteral("dailyLogErrorChildren"),
                             {{QStringLiteral("error"), failureText(*texts, failure)}});
    });
    if (!loadedChildren)
        return;
    // A copy, since sorting must not reorder the list the provider holds.
    QList<Child> children = *loadedChildren;
    sortChildren(children);

    const bool today = isToday();
    // Without logs the header still shows the day and the number of children, with the counts of
    // an empty list.
    const QList<DailyLog> logs = logsState.hasValue() ? logsState.value() : QList<DailyLog>();
    header_->set(selectedDate_, today, int(children.size()), countLogs(logs));

    // A value that comes with an error is treated as unknown, so dailyLogDayKind() uses the
    // default modules. The holidays below follow the same rule and fall back to none.
    const auto modules = modulesState.hasValue() && !modulesState.hasError()
        ? std::optional<SchoolModules>(modulesState.value())
        : std::nullopt;
    const auto holidays = holidaysState.hasValue() && !holidaysState.hasError()
        ? std::optional<QSet<QString>>(holidaysState.value())
        : std::nullopt;
    const auto colors = themeColors(this);
    // Taken before any page is switched; the list branch needs to know whether another page was
    // showing.
    QWidget *shownBefore = body_->currentWidget();
    const DailyLogDayKind day = dailyLogDayKind(selectedDate_.date(), modules, holidays);
    // A closed day goes before the state of the logs: on a weekend the notice shows even if
    // reading them failed or is still going on.
    if (day != DailyLogDayKind::schoolDay) {
        const bool weekend = day == DailyLogDayKind::weekend;
        closedBadge_->setText(weekend ? QStringLiteral("🏠") : QStringLiteral("🌴"));
        // The radius of 44 is half the badge's fixed 88, which makes it a circle.
        zumbel::restyle(
            closedBadge_,
            QStringLiteral("background: %1; border-radius: 44px; font-size: 40px;").arg(colors.inputFill.name()));
        closedTitle_->setText(
            texts->text(weekend ? QStringLiteral("dailyLogWeekend") : QStringLiteral("dailyLogSchoolClosed")));
        zumbel::restyle(closedTitle_, QStringLiteral("font-size: 20px; font-weight: 800;"));
        closedLine_->setText(
            texts->text(weekend ? QStringLiteral("dailyLogWeekendLine") : QStringLiteral("dailyLogSchoolClosedLine")));
        zumbel::restyle(closedLine_, QStringLiteral("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
        body_->setCurrentWidget(closed_);
    } else if (logsState.hasError()) {
        logsError_->setText(texts->format(QStringLiteral("dailyLogErrorLogs"),
                                          {{QStringLiteral("error"), failureText(*texts, logsState.error())}}));
        body_->setCurrentWidget(logsError_);
    } else if (!logsState.hasValue()) {
        body_->setCurrentIndex(0);
    } else {
        // Reset only when the list comes back from another page. childId_ is handed over on every
        // render, so a reset while the list stays visible would let the same deep link be handled
        // again.
        if (shownBefore != list_)
            list_->resetDeepLink();
        body_->setCurrentWidget(list_);
        list_->setData({.children = children,
                        .logs = logs,
                        .classId = classId_,
                        .date = selectedDate_,
                        .childId = childId_,
                        .isToday = today,
                        .loaded = notifier->hasLoaded(classId_, selectedDate_.date())});
    }
    // Last, so that the header and body are already filled when the content page is chosen.
    pages_->showContent();
}

} // namespace zumbel

#include "moc_daily_log_screen.cpp"
