/*
 * Hosts the home page and decides which cards a user gets. render runs on changes to the texts,
 * the user or the school modules, and shows either the waiting page or the pull-to-refresh page.
 * It sums up what the page depends on in a key and calls rebuild only when that differs from
 * builtFor_. The cards are given the container to follow their own figures, so new numbers need no
 * rebuild. refresh invalidates the providers behind the cards.
 */
#include "app/features/dashboard/dashboard_screen.h"

#include "app/core/clock/clock_providers.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/dashboard/attendance_card.h"
#include "app/features/dashboard/dashboard_figures.h"
#include "app/features/dashboard/dashboard_header.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/dashboard/quick_actions.h"
#include "app/features/dashboard/recent_announcements.h"
#include "app/features/school/school_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/spinner.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::AsyncValue;

namespace {

struct Decisions {
    bool adminLike = false;
    bool showBilling = false;
    bool showMessages = false;
};

Decisions decide(const AppUser &user, const AsyncValue<SchoolModules> &modulesValue)
{
    // Until the modules have loaded, or if loading failed, the defaults decide, so the page need
    // not wait for them. Once the real modules arrive, render decides again.
    const SchoolModules modules = modulesValue.hasValue() && !modulesValue.hasError() ? modulesValue.value()
                                                                                      : SchoolModules::defaults();
    Decisions d;
    const std::optional<ZumbelRole> role = user.role();
    d.adminLike = role &&
        (*role == ZumbelRole::superAdmin || *role == ZumbelRole::admin || *role == ZumbelRole::headmaster);
    // Billing needs both an admin-like role and the module, while messages depend on the module
    // alone. A user without a role is not admin-like and so never sees billing here.
    d.showBilling = d.adminLike && modules.billing();
    d.showMessages = modules.messages();
    return d;
}

} // namespace

DashboardScreen::DashboardScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    auto *waiting = new QWidget(stack_);
    waiting->setObjectName(QStringLiteral("dashboardWaiting"));
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new platform::ui::Spinner(waiting), 0, Qt::AlignCenter);
    // Has to be added first: render selects this page by index 0.
    stack_->addWidget(waiting);

    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Scrollable even when short, so the page can always be pulled.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pull_ = new platform::ui::PullToRefresh(scroll_, stack_);
    pull_->setObjectName(QStringLiteral("dashboardPullToRefresh"));
    pull_->setOnRefresh([this] { return refresh(); });
    stack_->addWidget(pull_);
    render();
}

QCoro::Task<void> DashboardScreen::refresh()
{
    container_->invalidate(dashboardAttendanceProvider);
    container_->invalidate(dashboardIncidentCountProvider);
    container_->invalidate(dashboardUnreadProvider);
    container_->invalidate(dashboardChildrenCountProvider);
    // showBilling_ holds the decision of the last render for a signed-in user, so the billing
    // summary is left alone for users whose page does not show it.
    if (showBilling_)
        container_->invalidate(dashboardBillingSummaryProvider);
    container_->invalidate(announcementsNotifierProvider);
    container_->invalidate(schoolModulesProvider);
    // Nothing is awaited, so the task ends as soon as the providers are marked stale and does not
    // wait for new figures.
    co_return;
}

void DashboardScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto userValue = watcher_->watch(authNotifierProvider);
    const auto modules = watcher_->watch(schoolModulesProvider);
    const std::optional<AppUser> user = userValue.hasValue() && !userValue.hasError() ? userValue.value()
                                                                                      : std::optional<AppUser>();
    if (!user) {
        // The page is thrown away below, so its key must go too. Otherwise the same user signing
        // in again would match the old key, rebuild would be skipped and the scroll area would
        // stay empty.
        builtFor_.clear();
        if (QWidget *old = scroll_->takeWidget())
            old->deleteLater();
        stack_->setCurrentIndex(0);
        return;
    }
    const Decisions d = decide(*user, modules);
    showBilling_ = d.showBilling;
    // Rebuilt only when what it shows changes, so the ring grows once.
    const QString key = QStringList{user->id(),
                                    user->fullName(),
                                    user->primaryRole() ? user->primaryRole()->id() : QString(),
                                    texts->localeName(),
                                    QString::number(d.adminLike),
                                    QString::number(d.showBilling),
                                    QString::number(d.showMessages)}
                            .join(QLatin1Char('|'));
    // Whatever the page's parts take only when built must be in the key, or it would go stale on
    // screen. For an admin with billing but no messages the key ends in "|1|1|0". If the messages
    // module is switched on it ends in "|1|1|1", and the page is built anew.
    if (key != builtFor_)
        rebuild(key);
    stack_->setCurrentWidget(pull_);
}

void DashboardScreen::rebuild(const QString &key)
{
    builtFor_ = key;
    const auto texts = container_->read(appLocalizationsProvider);
    // Relies on render having just found a signed-in user, as the value is used unchecked here and
    // in the next line. The values are read, not watched, because render already watches the same
    // three providers.
    const std::optional<AppUser> user = container_->read(authNotifierProvider).value();
    const Decisions d = decide(*user, container_->read(schoolModulesProvider));

    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("dashboardPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardHeader(*user, container_->read(clockProvider)(), *texts, page));

    auto *body = new QWidget(page);
    body->setObjectName(QStringLiteral("dashboardColumn"));
    body->setMaximumWidth(kMaxColumnWidth);
    auto *cards = new QVBoxLayout(body);
    cards->setContentsMargins(20, 20, 20, 100);
    cards->setSpacing(20);
    cards->addWidget(new AttendanceCard(*container_, body));
    cards->addWidget(new LiveStatsRow(*container_, d.showBilling, d.showMessages, body));
    // Without billing the banner is not created at all, so it does not watch the billing summary
    // either.
    if (d.showBilling)
        cards->addWidget(new OverdueAlert(*container_, body));
    cards->addWidget(new QuickActions(*container_, d.adminLike, *texts, body));
    cards->addWidget(new RecentAnnouncements(*container_, body));
    cards->addStretch();

    auto *centred = new QHBoxLayout();
    centred->addStretch();
    // The body alone has a stretch factor, so it takes the width up to kMaxColumnWidth; beyond
    // that the two outer stretches share the rest and keep it centred.
    centred->addWidget(body, 1);
    centred->addStretch();
    column->addLayout(centred, 1);

    // QScrollArea::setWidget deletes the previous widget at once. Taking the old page out first
    // and using deleteLater puts that off until control is back in the event loop, in case this
    // call came from within one of the page's own handlers. The new page then belongs to the
    // scroll area.
    if (QWidget *old = scroll_->takeWidget())
        old->deleteLater();
    scroll_->setWidget(page);
}

} // namespace zumbel

#include "moc_dashboard_screen.cpp"
