// Reading one staff role row ("id", "role", "class_id", "is_active" and the
// embedded "user_profiles") as the tile and the edit sheet show it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class AppLocalizations;

struct StaffRow {
    explicit StaffRow(QJsonObject row) : map(std::move(row)) { }

    QString id() const;
    std::optional<QString> role() const;
    std::optional<QString> classId() const;
    // Absent counts as active.
    bool isActive() const;
    bool isSuperAdmin() const { return role() == QStringLiteral("super_admin"); }
    std::optional<QString> avatarUrl() const;
    // The profile's full name, or "Unknown" without a profile or a name.
    QString name(const AppLocalizations &texts) const;
    // The first character of the name upper-cased; "?" for an empty name.
    QString initials(const AppLocalizations &texts) const;

    QJsonObject map;
};

} // namespace zumbel
