/*
 * Reads the English catalogue on first use and keeps it until exit.
 */
#include "app/l10n/app_localizations_en.h"

namespace zumbel {

const QJsonObject &AppLocalizationsEn::catalogue() const
{
    static const QJsonObject texts = loadCatalogue(QStringLiteral("en"));
    return texts;
}

} // namespace zumbel
