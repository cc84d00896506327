// How the school's incident list narrows and groups its rows: by severity and
// child name, then by the local day of "occurred_at" (today first, older
// days newest first).
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zumbel {

class AppLocalizations;

struct IncidentDayGroups {
    QList<QJsonObject> today;
    // Day key ("yyyy-MM-dd" of the local day, or the first ten characters of
    // a time that does not read) and its rows in list order; newest day first.
    QList<std::pair<QString, QList<QJsonObject>>> older;
    // Kept rows that are not today's, rows without "occurred_at" included.
    int olderCount = 0;
};

// The rows of the severity (all without one) whose child name contains the
// query, compared in lower case.
QList<QJsonObject> filterIncidents(const QList<QJsonObject> &rows, const std::optional<QString> &severity,
                                   const QString &query);

// Rows without "occurred_at" join no group; the others join the local day of
// their instant.
IncidentDayGroups groupIncidentsByDay(const QList<QJsonObject> &rows, const QDate &today);

// "Yesterday" for the calendar day before today; else the key read as a date
// as "dddd, d MMMM" in English; a key that is no date as it stands.
QString olderDayHeader(const AppLocalizations &texts, const QString &key, const QDate &today);

} // namespace zumbel
