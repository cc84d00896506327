/*
 * Collects rows into days under a text key, then sorts the days by that key. The header function
 * goes the other way and parses the key back into a date, so both rely on the form yyyy-MM-dd.
 */
#include "app/features/photos/photo_day_groups.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"

#include <QLocale>

#include <algorithm>

namespace zumbel {

QList<PhotoDay> groupPhotosByDay(const QList<QJsonObject> &rows)
{
    QList<PhotoDay> days;
    for (const QJsonObject &row : rows) {
        const QJsonValue taken = row.value(QStringLiteral("taken_at"));
        if (!taken.isString())
            continue;
        const QDate local = platform::core::localDayOf(taken.toString());
        const QString key = local.isValid() ? platform::core::formatDate(local) : taken.toString().left(10);
        auto day = std::find_if(days.begin(), days.end(), [&](const PhotoDay &d) { return d.first == key; });
        if (day == days.end())
            days.append({key, {row}});
        else
            day->second.append(row);
    }
    // With year first and zero-padded parts, text order is date order: "2024-10-02" comes before
    // "2024-09-30" here.
    std::stable_sort(days.begin(), days.end(), [](const PhotoDay &a, const PhotoDay &b) { return a.first > b.first; });
    return days;
}

QString photoDayHeader(const QString &dayKey, const QDate &today, const AppLocalizations &texts)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    if (dayKey == today.toString(format))
        return texts.text(QStringLiteral("photosToday")).toUpper();
    // Calendar arithmetic crosses month ends: with today 2024-03-01, the key 2024-02-29 is
    // yesterday.
    if (dayKey == today.addDays(-1).toString(format))
        return texts.text(QStringLiteral("photosYesterday")).toUpper();
    const QDate date = QDate::fromString(dayKey, format);
    // A key cut from text that is no instant may not parse; it is then shown as it stands.
    if (!date.isValid())
        return dayKey.toUpper();
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dddd, d MMMM")).toUpper();
}

} // namespace zumbel
