// Keeps a window host in the current language: installs the localisation on
// the window (for AppLocalizations::of) and hands the kit its button words,
// which re-labels every open dialog and picker. Screens that watch
// appLocalizationsProvider re-text themselves in their render().
#pragma once

#include "app/l10n/app_localizations.h"
#include "platform/state/state.h"

#include <QObject>
#include <QPointer>

namespace zumbel::platform::ui {
class WindowHost;
}

namespace zumbel {

class AppLocalizationsScope : public QObject {
    Q_OBJECT
public:
    AppLocalizationsScope(platform::state::ProviderContainer &container, platform::ui::WindowHost *host);

    std::shared_ptr<const AppLocalizations> current() const { return current_; }

signals:
    void languageChanged(const QString &localeName);

private:
    void render();

    QPointer<platform::ui::WindowHost> host_;
    platform::state::ProviderWatcher *watcher_;
    std::shared_ptr<const AppLocalizations> current_;
};

} // namespace zumbel
