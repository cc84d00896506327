/*
 * Holds the fixed choices of the incident form and translates a stored body location for display.
 * One private list of pairs feeds both the key list and the label lookup, so an entry added there
 * reaches both, in the same position. The tables are function-local statics, built on first call
 * and handed out by reference for the rest of the program.
 */
#include "app/features/incidents/incident_report_options.h"

#include "app/l10n/app_localizations.h"

#include <QHash>

namespace zumbel {

namespace {

// Stored key → catalogue key.
const QList<std::pair<QString, QString>> &bodyLocations()
{
    static const QList<std::pair<QString, QString>> locations{
        {"Head", "bodyHead"},
        {"Face", "bodyFace"},
        {"Mouth/Teeth", "bodyMouthTeeth"},
        {"Neck", "bodyNeck"},
        {"Shoulder", "bodyShoulder"},
        {"Upper Arm", "bodyUpperArm"},
        {"Elbow", "bodyElbow"},
        {"Forearm", "bodyForearm"},
        {"Hand/Fingers", "bodyHandFingers"},
        {"Chest", "bodyChest"},
        {"Stomach", "bodyStomach"},
        {"Upper Back", "bodyUpperBack"},
        {"Lower Back", "bodyLowerBack"},
        {"Hip", "bodyHip"},
        {"Upper Leg", "bodyUpperLeg"},
        {"Knee", "bodyKnee"},
        {"Lower Leg", "bodyLowerLeg"},
        {"Ankle", "bodyAnkle"},
        {"Foot/Toes", "bodyFootToes"},
    };
    return locations;
}

} // namespace

const QList<SeverityOption> &reportSeverities()
{
    // The order matters beyond display: the form builds one card per entry and later pairs card
    // and entry by index.
    static const QList<SeverityOption> options{
        {"minor", "severityMinor", "severityMinorDesc", "severityMinorExample", "sentiment_satisfied",
         QColor(0xA5, 0xD4, 0xDC)},
        {"moderate", "severityModerate", "severityModerateDesc", "severityModerateExample", "sentiment_neutral",
         QColor(0xF5, 0xC4, 0x30)},
        {"serious", "severitySerious", "severitySeriousDesc", "severitySeriousExample", "sentiment_very_dissatisfied",
         QColor(0xE7, 0x9A, 0x9A)},
    };
    return options;
}

const QStringList &bodyLocationKeys()
{
    // The lambda runs once, on the first call, and drops the catalogue half of each pair.
    static const QStringList keys = [] {
        QStringList out;
        for (const auto &[key, textKey] : bodyLocations())
            out << key;
        return out;
    }();
    return keys;
}

QString localizedBody(const AppLocalizations &texts, const QString &key)
{
    // A linear scan on the stored key: "Knee" yields the text of "bodyKnee", while an unlisted
    // "Wrist" falls through and comes back unchanged.
    for (const auto &[stored, textKey] : bodyLocations())
        if (stored == key)
            return texts.text(textKey);
    return key;
}

} // namespace zumbel
