// How the incident lists read and show one incident row map: the severity's
// colour and label, the child's and reporter's names, the involved children
// and the occurrence in local time.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zumbel {

class AppLocalizations;

namespace incident_row {

// "critical", "serious", "moderate"; anything else (none too) as minor.
QColor severityColor(const QString &severity);
QString severityLabel(const AppLocalizations &texts, const QString &severity);

// A text value of the row, or "" when it is missing or not text.
QString text(const QJsonObject &row, const QString &key);
// "<first_name> <last_name>" of the "children" map; "Unknown child" without it.
QString childName(const AppLocalizations &texts, const QJsonObject &row);
// The class name inside "children", "" when there is none.
QString className(const QJsonObject &row);
QString reporter(const AppLocalizations &texts, const QJsonObject &row);
bool firstAidGiven(const QJsonObject &row);
// The "incident_children" rows whose role is not "primary".
QJsonArray involvedChildren(const QJsonObject &row);
// "occurred_at" in local time (invalid when missing or unreadable).
QDateTime occurredAt(const QJsonObject &row);
// "d MMM yyyy, HH:mm" with English month names; "" for an invalid time.
QString formatOccurrence(const QDateTime &localTime);

} // namespace incident_row
} // namespace zumbel
