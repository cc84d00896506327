// The role labels and expiry lines both staff tabs share.
#pragma once

#include "app/data/models/zumbel_role.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

class AppLocalizations;

// The roles a code can be made for or a row changed to, in offer order.
const QStringList &offeredStaffRoles();
bool isClassRole(const QString &role);
// Whether an account of the role may make administrators (by a code or a
// role change); the backend holds the same rule.
bool makesAdministrators(std::optional<ZumbelRole> role);

// The label of a role's wire string in the current language; any other
// string as it stands.
QString localizedRole(const AppLocalizations &texts, const QString &role);
// The role group's tint: super admin and admin, headmaster, every other role.
QColor roleTint(const QString &role);

// Whole days from now to the expiry, truncated toward zero; none without a
// readable "expires_at".
std::optional<qint64> daysLeft(const QJsonObject &row, const QDateTime &now);
// "Expires today" under one day, else "Expires in <n> day(s)".
QString expiryLine(const AppLocalizations &texts, qint64 days);

// A text field of a row, or none when it is absent or not text.
std::optional<QString> rowText(const QJsonObject &row, const QString &key);

} // namespace zumbel
