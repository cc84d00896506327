// How the application view loads its localisation: which languages it
// supports and the localisation for a locale (nothing is read from the network).
#pragma once

#include "app/l10n/app_localizations.h"

namespace zumbel {

class AppLocalizationsDelegate {
public:
    // True for Afrikaans and English, whatever the country or script.
    bool isSupported(const QLocale &locale) const;
    std::shared_ptr<AppLocalizations> load(const QLocale &locale) const;
    // A rebuild with the same language keeps the loaded localisation.
    bool shouldReload(const AppLocalizationsDelegate &) const { return false; }
};

// "af" or "en" of a locale, or its language code as Qt names it.
QString languageCodeOf(const QLocale &locale);

} // namespace zumbel
