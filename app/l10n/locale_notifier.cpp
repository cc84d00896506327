/*
 * Holds the chosen language code as state, read from the preferences in build() and written back
 * by setLocale().
 */
#include "app/l10n/locale_notifier.h"

#include "shared/shared_preferences_provider.h"

namespace zumbel {

std::optional<QString> LocaleNotifier::build()
{
    const SharedPreferences store = ref().read(sharedPreferencesProvider);
    const std::optional<QString> code = store->getString(preferenceKey());
    // An empty stored code counts as no choice, as it does in setLocale().
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

QCoro::Task<void> LocaleNotifier::setLocale(std::optional<QString> languageCode)
{
    // An empty code means the same as none.
    if (languageCode && languageCode->isEmpty())
        languageCode.reset();
    // Set before the write, so the language changes without waiting for storage; if the write
    // fails, the new choice stays in the state.
    setState(languageCode);
    const SharedPreferences store = ref().read(sharedPreferencesProvider);
    auto writing = languageCode ? store->setString(preferenceKey(), *languageCode) : store->remove(preferenceKey());
    co_await std::move(writing);
}

const platform::state::NotifierProvider<LocaleNotifier>
    localeProvider([] { return std::make_shared<LocaleNotifier>(); }, platform::state::Lifetime::KeepAlive,
                   QStringLiteral("localeProvider"));

} // namespace zumbel
