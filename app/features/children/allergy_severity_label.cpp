/*
 * Turns an allergy's severity into its shown text: each enumerator picks a catalogue key, which
 * the given localizations object looks up, so the label follows the language of the texts passed
 * in, and nothing is stored here.
 */
#include "app/features/children/allergy_severity_label.h"

#include "app/l10n/app_localizations.h"

namespace zumbel {

QString allergySeverityLabel(AllergenSeverity severity, const AppLocalizations &texts)
{
    switch (severity) {
    case AllergenSeverity::mild:
        return texts.text(QStringLiteral("allergySeverityMild"));
    case AllergenSeverity::moderate:
        return texts.text(QStringLiteral("allergySeverityModerate"));
    case AllergenSeverity::severe:
        return texts.text(QStringLiteral("allergySeveritySevere"));
    case AllergenSeverity::anaphylactic:
        return texts.text(QStringLiteral("allergySeverityAnaphylactic"));
    }
    return texts.text(QStringLiteral("allergySeverityMild"));
}

} // namespace zumbel
