/*
 * Fills a default-made role object field by field from a row; the private constructor leaves
 * fromMap as the way to get a filled one.
 */
#include "app/data/models/user_school_role.h"

#include "platform/core/json_reader.h"

namespace zumbel {

UserSchoolRole UserSchoolRole::fromMap(const QJsonObject &map)
{
    const platform::core::JsonReader reader(map, QStringLiteral("user_roles"));
    UserSchoolRole role;
    role.id_ = reader.string(QStringLiteral("id"));
    role.schoolId_ = reader.string(QStringLiteral("school_id"));
    // An unknown role text is no error here: zumbelRoleFromString turns it into teacher.
    role.role_ = zumbelRoleFromString(reader.string(QStringLiteral("role")));
    role.classId_ = reader.optString(QStringLiteral("class_id"));
    if (const auto school = reader.optObject(QStringLiteral("schools"))) {
        const platform::core::JsonReader schoolReader(*school, QStringLiteral("user_roles.schools"));
        role.name_ = schoolReader.optString(QStringLiteral("name")).value_or(QString());
    }
    return role;
}

} // namespace zumbel
