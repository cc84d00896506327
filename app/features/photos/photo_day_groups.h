// The gallery's days: photo rows grouped by the date written in "taken_at",
// newest day first, and the header of each day.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace zumbel {

class AppLocalizations;

using PhotoDay = std::pair<QString, QList<QJsonObject>>;

// By the first ten characters of "taken_at", as written (no time zone
// conversion); rows without it are left out; rows keep their order in a day.
QList<PhotoDay> groupPhotosByDay(const QList<QJsonObject> &rows);

// "TODAY", "YESTERDAY" (the calendar day before today) or the date as
// "dddd, d MMMM" in US English, upper-cased.
QString photoDayHeader(const QString &dayKey, const QDate &today, const AppLocalizations &texts);

} // namespace zumbel
