/*
 * Turns the raw strings of a staff or invite row into what is shown: role labels, role tints and
 * expiry texts. Role functions work on the wire string and have a fallback for unknown roles. For
 * expiry, daysLeft() reads the row through rowText() and its count is then worded by expiryLine().
 * The functions keep no state apart from constant static tables.
 */
#include "app/features/admin/staff_labels.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"

#include <QHash>
#include <cmath>

namespace zumbel {

const QStringList &offeredStaffRoles()
{
    // "super_admin" has a label and a tint below but is not offered here. The static list lives
    // until the program ends, so callers may hold the reference.
    static const QStringList roles{QStringLiteral("teacher"), QStringLiteral("temp_teacher"),
                                   QStringLiteral("headmaster"), QStringLiteral("admin")};
    return roles;
}

bool isClassRole(const QString &role)
{
    return role == QLatin1String("teacher") || role == QLatin1String("temp_teacher");
}

bool makesAdministrators(std::optional<ZumbelRole> role)
{
    // An empty optional equals neither value, so an account without a role gives false.
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
}

QString localizedRole(const AppLocalizations &texts, const QString &role)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("teacher"), QStringLiteral("roleTeacher")},
        {QStringLiteral("temp_teacher"), QStringLiteral("roleTempTeacher")},
        {QStringLiteral("headmaster"), QStringLiteral("roleHeadmaster")},
        {QStringLiteral("admin"), QStringLiteral("roleAdmin")},
        {QStringLiteral("super_admin"), QStringLiteral("roleSuperAdmin")},
    };
    const auto key = keys.constFind(role);
    return key == keys.constEnd() ? role : texts.text(*key);
}

QColor roleTint(const QString &role)
{
    if (role == QLatin1String("super_admin") || role == QLatin1String("admin"))
        return QColor(0x9D, 0xC4, 0x9C);
    if (role == QLatin1String("headmaster"))
        return QColor(0xA5, 0xD4, 0xDC);
    return QColor(0xB8, 0xE0, 0xC8);
}

std::optional<qint64> daysLeft(const QJsonObject &row, const QDateTime &now)
{
    const std::optional<QString> text = rowText(row, QStringLiteral("expires_at"));
    if (!text)
        return std::nullopt;
    const QDateTime expiry = platform::core::parseInstant(*text);
    if (!expiry.isValid())
        return std::nullopt;
    // Negative once the expiry has passed. An expiry 36 hours ahead is 129,600,000 ms and gives 1;
    // one hour ahead and one hour past both give 0.
    const qint64 ms = now.msecsTo(expiry);
    return ms / (24LL * 60 * 60 * 1000); // integer division truncates toward zero
}

QString expiryLine(const AppLocalizations &texts, qint64 days)
{
    // Zero and negative counts both take this branch, so the plural below is asked for 1 or more.
    if (days < 1)
        return texts.text(QStringLiteral("staffInviteExpiresToday"));
    return texts.format(QStringLiteral("staffInviteExpiresIn"),
                        {{QStringLiteral("n"), QString::number(days)},
                         {QStringLiteral("days"), texts.plural(QStringLiteral("staffInviteDays"), days)}});
}

std::optional<QString> rowText(const QJsonObject &row, const QString &key)
{
    // A missing key yields an undefined value, which is not a string, so absent, null and numeric
    // fields all give none. An empty string is still returned as a value.
    const QJsonValue value = row.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace zumbel
