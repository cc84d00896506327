/*
 * Reads typed fields out of the JSON map on each call, with nothing cached. Missing or wrongly
 * typed fields become an empty value or a default, so callers need no checks of their own. Name
 * and picture come from the embedded profile, and initials() builds on name().
 */
#include "app/features/admin/staff_row.h"

#include "app/features/admin/staff_labels.h"
#include "app/l10n/app_localizations.h"

namespace zumbel {

namespace {
QJsonObject profileOf(const QJsonObject &row)
{
    // A missing or null profile becomes an empty object, so its fields simply read as none.
    return row.value(QStringLiteral("user_profiles")).toObject();
}
} // namespace

QString StaffRow::id() const
{
    return map.value(QStringLiteral("id")).toString();
}

std::optional<QString> StaffRow::role() const
{
    return rowText(map, QStringLiteral("role"));
}

std::optional<QString> StaffRow::classId() const
{
    return rowText(map, QStringLiteral("class_id"));
}

bool StaffRow::isActive() const
{
    const QJsonValue active = map.value(QStringLiteral("is_active"));
    // Only an explicit false makes a row inactive; null or a text value counts as active.
    return !active.isBool() || active.toBool();
}

std::optional<QString> StaffRow::avatarUrl() const
{
    return rowText(profileOf(map), QStringLiteral("avatar_url"));
}

QString StaffRow::name(const AppLocalizations &texts) const
{
    // Only an absent name is replaced. An empty one is returned as it is, which is why initials()
    // tests for it.
    return rowText(profileOf(map), QStringLiteral("full_name")).value_or(texts.text(QStringLiteral("staffUnknown")));
}

QString StaffRow::initials(const AppLocalizations &texts) const
{
    const QString shown = name(texts);
    return shown.isEmpty() ? QStringLiteral("?") : shown.left(1).toUpper();
}

} // namespace zumbel
