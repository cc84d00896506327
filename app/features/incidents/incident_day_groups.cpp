/*
 * Turns a flat list of incident rows into a list by day: one function narrows the rows, one splits
 * them into today and older days, and one words the heading of an older day. Days are compared as
 * text keys, so grouping and headings need the same today.
 */
#include "app/features/incidents/incident_day_groups.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"

#include <QLocale>
#include <QMap>
#include <algorithm>

namespace zumbel {

QList<QJsonObject> filterIncidents(const QList<QJsonObject> &rows, const std::optional<QString> &severity,
                                   const QString &query)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        if (severity && row.value(QStringLiteral("severity")).toString() != *severity)
            continue;
        if (!query.isEmpty()) {
            const QJsonObject child = row.value(QStringLiteral("children")).toObject();
            // Joined, so that "na ro" finds "Anna Rossi"; a row without a child has the name " ".
            const QString name = child.value(QStringLiteral("first_name")).toString() + u' ' +
                child.value(QStringLiteral("last_name")).toString();
            if (!name.toLower().contains(query.toLower()))
                continue;
        }
        kept << row;
    }
    return kept;
}

IncidentDayGroups groupIncidentsByDay(const QList<QJsonObject> &rows, const QDate &today)
{
    const QString todayKey = platform::core::formatDate(today);
    IncidentDayGroups groups;
    QMap<QString, QList<QJsonObject>> byKey;
    for (const QJsonObject &row : rows) {
        const QJsonValue occurred = row.value(QStringLiteral("occurred_at"));
        if (occurred.isUndefined() || occurred.isNull())
            continue;
        // The day on this device's calendar: a late-evening report west of
        // UTC is written with tomorrow's UTC date.
        const QDate day = platform::core::localDayOf(occurred.toString());
        const QString key = day.isValid() ? platform::core::formatDate(day) : occurred.toString().left(10);
        if (key == todayKey)
            groups.today << row;
        else
            byKey[key] << row;
    }
    // Counted from all rows: of 10 with 3 today and 1 without a time it gives 7, though older
    // holds 6.
    groups.olderCount = int(rows.size() - groups.today.size());
    // The map sorts its keys upwards, and "yyyy-MM-dd" sorts as text like the dates; walking
    // backwards gives the newest day first.
    for (auto it = byKey.constEnd(); it != byKey.constBegin();) {
        --it;
        groups.older.append({it.key(), it.value()});
    }
    return groups;
}

QString olderDayHeader(const AppLocalizations &texts, const QString &key, const QDate &today)
{
    if (key == platform::core::formatDate(today.addDays(-1)))
        return texts.text(QStringLiteral("incidentsYesterday"));
    const QDate date = platform::core::parseDate(key);
    if (!date.isValid())
        return key;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dddd, d MMMM"));
}

} // namespace zumbel
