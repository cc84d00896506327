/*
 * Turns role strings and JSON rows into role values, school-role rows and a user, and checks the
 * results without any backend. Literals pass through obj() into UserSchoolRole::fromMap, and the
 * rows it returns are handed to AppUser, which takes its role, school and class from the first row
 * of the list. An unknown role string falls back to teacher, whereas a row that lacks a required
 * key or holds a value of the wrong type throws DecodeError.
 */
#include "app/data/models/app_user.h"
#include "platform/core/errors.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// Text that does not parse gives an empty object, so a typo in a literal shows up as missing keys
// and not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

platform::backend::AuthUser account()
{
    platform::backend::AuthUser user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("t@school.test");
    return user;
}

} // namespace

TEST(ZumbelRole, ReadsWireStringsExactlyAndFallsBackToTeacher)
{
    // Matching is case-sensitive: "Admin" ends as teacher, like the unknown "owner". The "Teacher"
    // row alone could not show this, as match and fallback give the same value there.
    const std::pair<const char *, ZumbelRole> cases[] = {
        {"super_admin", ZumbelRole::superAdmin},
        {"admin", ZumbelRole::admin},
        {"headmaster", ZumbelRole::headmaster},
        {"teacher", ZumbelRole::teacher},
        {"temp_teacher", ZumbelRole::tempTeacher},
        {"parent", ZumbelRole::parent},
        {"Teacher", ZumbelRole::teacher},
        {"owner", ZumbelRole::teacher},
        {"", ZumbelRole::teacher},
        {"Admin", ZumbelRole::teacher},
    };
    for (const auto &[wire, role] : cases)
        EXPECT_EQ(zumbelRoleFromString(wire), role) << wire;
    EXPECT_TRUE(canViewAllClasses(ZumbelRole::headmaster));
    EXPECT_FALSE(canViewAllClasses(ZumbelRole::tempTeacher));
    EXPECT_EQ(zumbelRoleWireString(ZumbelRole::tempTeacher), "temp_teacher");
}

TEST(UserSchoolRole, ReadsRowWithEmbeddedSchoolAndRefusesMissingKeys)
{
    const auto full = UserSchoolRole::fromMap(obj(
        R"({"id":"r1","school_id":"s1","role":"temp_teacher","class_id":"c1","schools":{"name":"Little Acorns"}})"));
    EXPECT_EQ(full.id(), "r1");
    EXPECT_EQ(full.name(), "Little Acorns");
    EXPECT_EQ(full.role(), ZumbelRole::tempTeacher);
    EXPECT_EQ(full.classId(), std::optional<QString>("c1"));

    // A null schools value counts as no school and leaves the name empty; a string in its place is
    // refused below.
    const auto bare = UserSchoolRole::fromMap(obj(R"({"id":"r1","school_id":"s1","role":"teacher","schools":null})"));
    EXPECT_EQ(bare.name(), "");
    EXPECT_FALSE(bare.classId().has_value());

    // Each literal breaks one key. An absent class_id is accepted above, so only its wrong type is
    // an error.
    for (const char *bad : {R"({"school_id":"s1","role":"teacher"})", R"({"id":"r1","school_id":5,"role":"teacher"})",
                            R"({"id":"r1","school_id":"s1","role":null})",
                            R"({"id":"r1","school_id":"s1","role":"teacher","schools":"x"})",
                            R"({"id":"r1","school_id":"s1","role":"teacher","class_id":3})"})
        EXPECT_THROW(UserSchoolRole::fromMap(obj(bad)), platform::core::DecodeError) << bad;
}

TEST(AppUser, DerivedMembersFollowTheFirstRole)
{
    const AppUser none(account(), "T", std::nullopt, {});
    EXPECT_FALSE(none.hasRole());
    EXPECT_FALSE(none.role().has_value());
    EXPECT_FALSE(none.schoolId().has_value());
    EXPECT_FALSE(none.isClassScopedOnly());
    EXPECT_FALSE(none.hasStaffRole());

    // The second row differs in role, school and class, so an answer taken from it would show as
    // admin, s2 or c9.
    const AppUser teacher(
        account(), "T", std::nullopt,
        {UserSchoolRole::fromMap(obj(R"({"id":"r1","school_id":"s1","role":"teacher"})")),
         UserSchoolRole::fromMap(obj(R"({"id":"r2","school_id":"s2","role":"admin","class_id":"c9"})"))});
    EXPECT_EQ(teacher.id(), "u1");
    EXPECT_EQ(teacher.role(), ZumbelRole::teacher);
    EXPECT_EQ(teacher.schoolId(), std::optional<QString>("s1"));
    EXPECT_FALSE(teacher.classId().has_value()); // first role has no class
    EXPECT_TRUE(teacher.isClassScopedOnly());

    const AppUser parent(account(), "P", std::nullopt,
                         {UserSchoolRole::fromMap(obj(R"({"id":"r3","school_id":"s1","role":"parent"})"))});
    EXPECT_TRUE(parent.hasRole());
    EXPECT_FALSE(parent.hasStaffRole());
}
