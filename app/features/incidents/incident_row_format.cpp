/*
 * Reads display values out of an incident's JSON row and formats them for the user. The functions
 * share no state, and absent or wrongly typed fields produce a fallback or an empty value instead
 * of an error. The nested "children" object supplies both the child's name and, one level deeper,
 * the class name.
 */
#include "app/features/incidents/incident_row_format.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"

#include <QLocale>

namespace zumbel::incident_row {

// Any value not matched here, including an empty one, gets the colour of "minor"; severityLabel()
// falls back the same way, so the two stay in step.
QColor severityColor(const QString &severity)
{
    if (severity == QLatin1String("critical"))
        return QColor(0xE7, 0x9A, 0x9A);
    if (severity == QLatin1String("serious"))
        return QColor(0xE8, 0xB8, 0x9A);
    if (severity == QLatin1String("moderate"))
        return QColor(0xF5, 0xC4, 0x30);
    return QColor(0xA5, 0xD4, 0xDC);
}

QString severityLabel(const AppLocalizations &texts, const QString &severity)
{
    if (severity == QLatin1String("critical"))
        return texts.text(QStringLiteral("severityCritical"));
    if (severity == QLatin1String("serious"))
        return texts.text(QStringLiteral("severitySerious"));
    if (severity == QLatin1String("moderate"))
        return texts.text(QStringLiteral("severityModerate"));
    return texts.text(QStringLiteral("severityMinor"));
}

QString text(const QJsonObject &row, const QString &key)
{
    // A missing key, a null or a number all give an empty string.
    return row.value(key).toString();
}

QString childName(const AppLocalizations &texts, const QJsonObject &row)
{
    // Despite its plural name, this field is read as a single object: "Mia" and "Holm" give "Mia
    // Holm".
    const QJsonValue child = row.value(QStringLiteral("children"));
    if (!child.isObject())
        return texts.text(QStringLiteral("incidentUnknownChild"));
    return text(child.toObject(), QStringLiteral("first_name")) + u' ' +
        text(child.toObject(), QStringLiteral("last_name"));
}

QString className(const QJsonObject &row)
{
    // Each missing level turns into an empty object, so the chain ends in an empty string.
    const QJsonObject child = row.value(QStringLiteral("children")).toObject();
    return text(child.value(QStringLiteral("classes")).toObject(), QStringLiteral("name"));
}

QString reporter(const AppLocalizations &texts, const QJsonObject &row)
{
    const QJsonValue name = row.value(QStringLiteral("reporter_name"));
    // Null or missing selects the fallback text; an empty string is kept as it is.
    return name.isString() ? name.toString() : texts.text(QStringLiteral("incidentUnknown"));
}

bool firstAidGiven(const QJsonObject &row)
{
    return row.value(QStringLiteral("first_aid_given")).toBool(false);
}

QJsonArray involvedChildren(const QJsonObject &row)
{
    QJsonArray involved;
    // An entry without a role is kept, because its role reads as empty and so differs from
    // "primary".
    for (const QJsonValue &value : row.value(QStringLiteral("incident_children")).toArray())
        if (value.toObject().value(QStringLiteral("role")).toString() != QLatin1String("primary"))
            involved.append(value);
    return involved;
}

QDateTime occurredAt(const QJsonObject &row)
{
    const QJsonValue value = row.value(QStringLiteral("occurred_at"));
    // Without a string the result is an invalid QDateTime, which formatOccurrence() turns into
    // empty text.
    return value.isString() ? platform::core::parseInstant(value.toString()) : QDateTime();
}

QString formatOccurrence(const QDateTime &localTime)
{
    if (!localTime.isValid())
        return QString();
    // The locale is fixed, so month names stay English in every language: "3 May 2024, 09:05". No
    // time zone is converted here; the caller passes local time.
    return QLocale(QLocale::English).toString(localTime, QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace zumbel::incident_row
