// The Afrikaans texts.
#pragma once

#include "app/l10n/app_localizations.h"

namespace zumbel {

// Its name is the same code its catalogue is loaded by; AppLocalizationsScope compares languages
// by it.
class AppLocalizationsAf : public AppLocalizations {
public:
    AppLocalizationsAf() : AppLocalizations(QStringLiteral("af")) { }
    const QJsonObject &catalogue() const override;
};

} // namespace zumbel
