// One active role of the user at one school (a user_roles row).
#pragma once

#include "app/data/models/zumbel_role.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class UserSchoolRole {
public:
    // "id", "school_id" and "role" are required texts; the school's name comes
    // from the embedded "schools" object ("" when absent).
    static UserSchoolRole fromMap(const QJsonObject &map);

    const QString &id() const { return id_; }
    const QString &schoolId() const { return schoolId_; }
    const QString &name() const { return name_; }
    ZumbelRole role() const { return role_; }
    const std::optional<QString> &classId() const { return classId_; }

private:
    UserSchoolRole() = default;
    QString id_;
    QString schoolId_;
    QString name_;
    ZumbelRole role_ = ZumbelRole::teacher;
    std::optional<QString> classId_;
};

} // namespace zumbel
