#include "app/zumbel_staff_app.h"

#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/l10n/app_localizations_scope.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_theme_scope.h"

#include <QVBoxLayout>

namespace zumbel {

ZumbelStaffApp::ZumbelStaffApp(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      host_(new platform::ui::WindowHost(this))
{
    setObjectName(QStringLiteral("zumbelStaffApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    // First, so it lives as long as the view and sees every authentication event.
    watcher_->watch(authStreamSyncProvider);
    // Theme and language restyle and re-text the open screens in place; the
    // router is made once, so its stacks survive both.
    new ZumbelThemeScope(container, host_);
    new AppLocalizationsScope(container, host_);
    host_->setContent(watcher_->watch(routerProvider)->view());
}

void ZumbelStaffApp::render()
{
    watcher_->watch(authStreamSyncProvider);
    watcher_->watch(routerProvider);
}

} // namespace zumbel

#include "moc_zumbel_staff_app.cpp"
