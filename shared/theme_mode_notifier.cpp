/*
 * Keeps the theme mode as state and stores it as a word in the preferences. build() reads the word
 * back, setMode() publishes the mode and then writes it. The words of themeModeText() and those
 * compared in build() must stay the same, or a saved choice reads back as System.
 */
#include "shared/theme_mode_notifier.h"

#include "shared/shared_preferences_provider.h"

namespace zumbel {

QString themeModeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode ThemeModeNotifier::build()
{
    const SharedPreferences store = ref().read(sharedPreferencesProvider);
    const std::optional<QString> text = store->getString(preferenceKey());
    if (text == QStringLiteral("light"))
        return ThemeMode::Light;
    if (text == QStringLiteral("dark"))
        return ThemeMode::Dark;
    // A missing entry, "system" and any unknown word all end here.
    return ThemeMode::System;
}

QCoro::Task<void> ThemeModeNotifier::setMode(ThemeMode mode)
{
    setState(mode);
    // This local shared pointer keeps the store alive while the write is awaited.
    const SharedPreferences store = ref().read(sharedPreferencesProvider);
    auto writing = store->setString(preferenceKey(), themeModeText(mode));
    co_await std::move(writing);
}

const platform::state::NotifierProvider<ThemeModeNotifier>
    themeModeProvider([] { return std::make_shared<ThemeModeNotifier>(); }, platform::state::Lifetime::KeepAlive,
                      QStringLiteral("themeModeProvider"));

} // namespace zumbel
