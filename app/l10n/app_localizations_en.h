// The English texts.
#pragma once

#include "app/l10n/app_localizations.h"

namespace zumbel {

// Its name is the same code its catalogue is loaded by; AppLocalizationsScope compares languages
// by it.
class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) { }
    const QJsonObject &catalogue() const override;
};

} // namespace zumbel
