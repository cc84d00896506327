/*
 * Reduces a locale to its language code, then checks or loads by that code alone.
 */
#include "app/l10n/app_localizations_delegate.h"

namespace zumbel {

QString languageCodeOf(const QLocale &locale)
{
    // "C" is not a supported language, so isSupported() answers false and load() throws.
    if (locale.language() == QLocale::C)
        return QStringLiteral("C");
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
}

bool AppLocalizationsDelegate::isSupported(const QLocale &locale) const
{
    return AppLocalizations::supportedLanguages().contains(languageCodeOf(locale));
}

std::shared_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale &locale) const
{
    return lookupAppLocalizations(languageCodeOf(locale));
}

} // namespace zumbel
