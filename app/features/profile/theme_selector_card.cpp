/*
 * Builds three option buttons in a row and keeps their selection in step with the app's theme
 * mode. A click goes to choose(), which hands the mode to the notifier and leaves the buttons
 * alone. The selection is set in render(), which reads the mode from themeModeProvider, so a
 * change made elsewhere shows here in the same way. The texts are read there too and follow the
 * language.
 */
#include "app/features/profile/theme_selector_card.h"

#include "app/features/profile/profile_option_button.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/mnemonic_texts.h"
#include "shared/theme_mode_notifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

// The base card starts with an empty title, which render() fills in. The watcher's callback uses
// the buttons, so they have to exist before render() makes its first watch() calls.
ThemeSelectorCard::ThemeSelectorCard(platform::state::ProviderContainer &container, QWidget *parent)
    : SectionCard(QString(), parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("themeSelectorCard"));
    setIconName(QStringLiteral("palette"));
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    light_ = new ProfileOptionButton(QStringLiteral("themeOptionLight"), this);
    light_->setIconName(QStringLiteral("light_mode"));
    system_ = new ProfileOptionButton(QStringLiteral("themeOptionSystem"), this);
    system_->setIconName(QStringLiteral("phone_android"));
    dark_ = new ProfileOptionButton(QStringLiteral("themeOptionDark"), this);
    dark_->setIconName(QStringLiteral("dark_mode"));
    for (auto [button, mode] : {std::pair{light_, ThemeMode::Light}, std::pair{system_, ThemeMode::System},
                                std::pair{dark_, ThemeMode::Dark}}) {
        // The same stretch for all three shares the width evenly, as far as their minimum sizes
        // allow.
        row->addWidget(button, 1);
        // mode is a structured binding; the copy gives the lambda an ordinary variable to capture
        // by value.
        const ThemeMode chosen = mode;
        connect(button, &QAbstractButton::clicked, this, [this, chosen] { choose(container_, chosen); });
    }
    contentLayout()->addLayout(row);
    render();
}

// System is also the answer for a value outside the enumerators, so the result is one of the three
// buttons and not null.
ProfileOptionButton *ThemeSelectorCard::option(ThemeMode mode) const
{
    switch (mode) {
    case ThemeMode::Light:
        return light_;
    case ThemeMode::Dark:
        return dark_;
    case ThemeMode::System:
        break;
    }
    return system_;
}

void ThemeSelectorCard::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const ThemeMode mode = watcher_->watch(themeModeProvider);
    setTitle(texts->text(QStringLiteral("appTheme")));
    platform::ui::setButtonText(light_, texts->text(QStringLiteral("themeLight")));
    platform::ui::setButtonText(system_, texts->text(QStringLiteral("themeSystem")));
    platform::ui::setButtonText(dark_, texts->text(QStringLiteral("themeDark")));
    light_->setSelected(mode == ThemeMode::Light);
    system_->setSelected(mode == ThemeMode::System);
    dark_->setSelected(mode == ThemeMode::Dark);
}

// Static and given the container, so nothing of the card is used after the co_await, when the card
// may already be gone.
QCoro::Task<void> ThemeSelectorCard::choose(platform::state::ProviderContainer *container, ThemeMode mode)
{
    // Fetched outside the try, so the catch below covers only setting the mode.
    auto notifier = themeModeProvider.notifier(*container);
    try {
        auto setting = notifier->setMode(mode);
        co_await std::move(setting);
    } catch (...) {
        // The new mode holds for this run; only storing it failed, and nothing here can mend that.
    }
}

} // namespace zumbel

#include "moc_theme_selector_card.cpp"
