// The gallery's days: photo rows grouped by the local day of "taken_at",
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

// By the local day of "taken_at" as "yyyy-MM-dd" (the first ten characters
// of a text that is no instant); rows without it are left out; rows keep
// their order in a day.
QList<PhotoDay> groupPhotosByDay(const QList<QJsonObject> &rows);

// "TODAY", "YESTERDAY" (the calendar day before today) or the date as
// "dddd, d MMMM" in US English, upper-cased.
QString photoDayHeader(const QString &dayKey, const QDate &today, const AppLocalizations &texts);

} // namespace zumbel
