/*
 * Watches the resolved localisation and, when its language changes, installs it on the window and
 * the application.
 */
#include "app/l10n/app_localizations_scope.h"

#include "app/l10n/locale_resolution.h"
#include "platform/ui/window_host.h"

namespace zumbel {

AppLocalizationsScope::AppLocalizationsScope(platform::state::ProviderContainer &container,
                                             platform::ui::WindowHost *host)
    : QObject(host), host_(host), watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    render();
}

void AppLocalizationsScope::render()
{
    auto next = watcher_->watch(appLocalizationsProvider);
    // The same language again keeps the loaded localisation.
    if (current_ && next && current_->localeName() == next->localeName())
        return;
    current_ = next;
    // host_ becomes null once the window is destroyed.
    if (!host_ || !current_)
        return;
    // Installed before the signal, so its receivers already get the new language from of().
    AppLocalizations::install(host_, current_);
    AppLocalizations::installOnApplication(current_);
    host_->setTexts(current_->kitTexts());
    emit languageChanged(current_->localeName());
}

} // namespace zumbel

#include "moc_app_localizations_scope.cpp"
