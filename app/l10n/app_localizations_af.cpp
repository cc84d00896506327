/*
 * Reads the Afrikaans catalogue on first use and keeps it until exit.
 */
#include "app/l10n/app_localizations_af.h"

namespace zumbel {

const QJsonObject &AppLocalizationsAf::catalogue() const
{
    static const QJsonObject texts = loadCatalogue(QStringLiteral("af"));
    return texts;
}

} // namespace zumbel
