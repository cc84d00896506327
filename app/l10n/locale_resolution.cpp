/*
 * Decides the language from the user's choice and the system's list, and provides its
 * localisation. Tags are cut to a bare language code before they are compared with the supported
 * ones.
 */
#include "app/l10n/locale_resolution.h"

#include "app/l10n/locale_notifier.h"

#include <QLocale>
#include <QRegularExpression>

namespace zumbel {

namespace {

// "en-ZA", "af_ZA", "EN" -> "en", "af", "en".
QString languagePart(const QString &tag)
{
    // Cuts at the first of the four separators, so "af_ZA.UTF-8" also gives "af".
    return tag.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
}

bool supported(const QString &code)
{
    return AppLocalizations::supportedLanguages().contains(code);
}

} // namespace

QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages)
{
    const QString first = AppLocalizations::supportedLanguages().first();
    // A choice that is not supported gives the first supported language without consulting the
    // system's list.
    if (chosen) {
        const QString code = languagePart(*chosen);
        return supported(code) ? code : first;
    }
    // The system's order counts, not the supported one: "de-DE", "en-ZA", "af" gives "en".
    for (const QString &tag : systemLanguages) {
        const QString code = languagePart(tag);
        if (supported(code))
            return code;
    }
    return first;
}

const platform::state::Provider<QStringList> systemLanguagesProvider(
    [](platform::state::Ref) {
        const QLocale system = QLocale::system();
        // The C locale names no language at all.
        if (system.language() == QLocale::C)
            return QStringList{QStringLiteral("C")};
        return system.uiLanguages();
    },
    platform::state::Lifetime::KeepAlive, QStringLiteral("systemLanguagesProvider"));

const platform::state::Provider<std::shared_ptr<const AppLocalizations>> appLocalizationsProvider(
    [](platform::state::Ref ref) -> std::shared_ptr<const AppLocalizations> {
        const std::optional<QString> chosen = ref.watch(localeProvider);
        const QStringList system = ref.watch(systemLanguagesProvider);
        // resolveLanguage() returns only supported codes, so the lookup does not meet a language
        // it would refuse.
        return lookupAppLocalizations(resolveLanguage(chosen, system));
    },
    platform::state::Lifetime::KeepAlive, QStringLiteral("appLocalizationsProvider"));

} // namespace zumbel
