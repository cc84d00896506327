/*
 * Lays out the staff page as a title bar, a two-tab bar and a state stack that shows loading, an
 * error or the tab pages. The constructor builds the frame without texts and ends with render(),
 * which is also the watcher's callback. render() sets texts and colours, then picks the state from
 * the signed-in user. The tab pages are built for one school and kept across renders until the
 * school changes.
 */
#include "app/features/admin/staff_invite_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/page_title_bar.h"
#include "app/core/widgets/state_pages.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_layout.h"
#include "app/features/admin/current_staff_tab.h"
#include "app/features/admin/invite_codes_tab.h"
#include "app/features/auth/auth_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/mnemonic_texts.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;

StaffInviteScreen::StaffInviteScreen(ProviderContainer &container, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("staffInviteScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new PageTitleBar(QStringLiteral("staffInvite"), this);
    outer->addWidget(bar_);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("staffTabs"));
    tabs_->setExpanding(true);
    tabs_->setDocumentMode(true);
    // Both tabs start without text. render() labels them by index, and the pages are added in the
    // same order: 0 for invite codes, 1 for current staff.
    tabs_->addTab(QString());
    tabs_->addTab(QString());
    outer->addWidget(tabs_);
    stack_ = new StatePages(staffListPlaceholder(this), QStringLiteral("staffInviteError"), this);
    tabPages_ = new QStackedWidget(stack_);
    stack_->setContent(tabPages_);
    outer->addWidget(stack_, 1);

    connect(bar_, &PageTitleBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // The first addTab() above has already sent its change signal, so nothing is forwarded for it.
    // render() sets the page index itself once the pages exist.
    connect(tabs_, &QTabBar::currentChanged, tabPages_, &QStackedWidget::setCurrentIndex);
    render();
}

void StaffInviteScreen::render()
{
    // Title, tab labels and colours come before the user check, because the bars stay on screen
    // while the stack below shows loading or an error.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    bar_->setTitle(texts->text(QStringLiteral("adminStaffManagement")));
    platform::ui::setTabText(tabs_, 0, texts->text(QStringLiteral("staffTabInviteCodes")));
    platform::ui::setTabText(tabs_, 1, texts->text(QStringLiteral("staffTabCurrentStaff")));
    const ZumbelAdaptiveColors colors = themeColors(this);
    restyle(tabs_,
            QStringLiteral("QTabBar { background: transparent; border: none; }"
                           "QTabBar::tab { background: transparent; color: %1; padding: 10px 16px; border: none;"
                           " border-bottom: 2px solid %3; font-weight: 600; }"
                           "QTabBar::tab:selected { color: %2; border-bottom: 3px solid #9DC49C; }")
                .arg(colors.textSecondary.name(), colors.textPrimary.name(), colors.border.name()));

    // The error is tested before the missing value, so a failed load shows its message and not the
    // loading placeholder.
    const auto user = watcher_->watch(currentUserProvider);
    if (user.hasError())
        return stack_->showError(errorMessage(*texts, user.error()));
    if (!user.hasValue())
        return stack_->showLoading();
    // A loaded value can still be empty, hence the null test before hasRole().
    if (!user.value() || !user.value()->hasRole()) {
        stack_->showError(texts->text(QStringLiteral("staffNoSchoolAssigned")));
        return;
    }
    const QString school = user.value()->schoolId().value_or(QString());
    // A user without a school id gives an empty string, which equals the initial schoolId_. The
    // count test makes the first build happen in that case too.
    if (school != schoolId_ || tabPages_->count() == 0) {
        schoolId_ = school;
        // Removing page 0 moves the next one down, so index 0 is right on each pass.
        // removeWidget() does not delete the page, and deleteLater() waits for the event loop in
        // case a signal from the old page led here.
        while (tabPages_->count() > 0) {
            QWidget *old = tabPages_->widget(0);
            tabPages_->removeWidget(old);
            old->deleteLater();
        }
        tabPages_->addWidget(new InviteCodesTab(*container_, school, tabPages_));
        tabPages_->addWidget(new CurrentStaffTab(*container_, school, tabPages_));
        // The stack makes its first added page current. This brings it back in line with the tab
        // bar, for example when tab 1 was open as the school changed.
        tabPages_->setCurrentIndex(tabs_->currentIndex());
    }
    stack_->showContent();
}

} // namespace zumbel

#include "moc_staff_invite_screen.cpp"
