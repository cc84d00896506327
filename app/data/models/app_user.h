// The signed-in staff member: the account, display name, avatar and active
// school roles. Everything a screen decides by school, class or role, it
// decides by the first role.
#pragma once

#include "app/data/models/user_school_role.h"
#include "platform/backend/auth_session.h"

#include <QList>
#include <optional>

namespace zumbel {

class AppUser {
public:
    AppUser(platform::backend::AuthUser user, QString fullName, std::optional<QString> avatarUrl,
            QList<UserSchoolRole> roles);

    const platform::backend::AuthUser &user() const { return user_; }
    const QString &fullName() const { return fullName_; }
    const std::optional<QString> &avatarUrl() const { return avatarUrl_; }
    const QList<UserSchoolRole> &roles() const { return roles_; }

    const QString &id() const { return user_.id; }
    std::optional<UserSchoolRole> primaryRole() const;
    std::optional<ZumbelRole> role() const;
    std::optional<QString> schoolId() const;
    std::optional<QString> classId() const;
    bool isClassScopedOnly() const;
    bool hasRole() const { return !roles_.isEmpty(); }
    // A staff role: at least one role other than parent. A parent-only
    // account has no business in the staff application.
    bool hasStaffRole() const;

private:
    platform::backend::AuthUser user_;
    QString fullName_;
    std::optional<QString> avatarUrl_;
    QList<UserSchoolRole> roles_;
};

} // namespace zumbel
