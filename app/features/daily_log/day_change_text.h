// How the screens name a field of a child's day and the value another device
// kept in it, in the page's language.
#pragma once

#include "app/l10n/app_localizations.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zumbel {

// "lunch", "arrival mood": the field as named inside a sentence.
QString dayFieldName(const AppLocalizations &texts, const QString &field);

// One line per kept field: "Mia was marked present on another device — your
// change was not saved", "Mia's lunch was set to “Ate none” on another device
// — …". kept: field -> the stored value.
QStringList dayKeptLines(const AppLocalizations &texts, const QString &childName, const QJsonObject &kept);

} // namespace zumbel
