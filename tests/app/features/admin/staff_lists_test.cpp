// The staff lists: what they read from the stand-in, what they keep in their
// cache buckets and what they answer offline; the labels both tabs show.
#include "app/core/db/database_providers.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/staff_labels.h"
#include "app/features/admin/staff_row.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/date_time.h"
#include "tests/app/features/admin/admin_fixture.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace zumbel::test {

// Reads codes and roles through the app's providers after seeding them by service calls, then
// repeats each read in an offline scope, where the cached copy must answer. The online read has to
// come first, as it fills that copy. The last test needs no stored rows: it feeds hand-made JSON
// to the label functions and to the row wrapper, in English and Afrikaans.
QJsonObject insertStaffCode(const QString &schoolId, const QString &code, const QJsonObject &extra)
{
    // These are defaults. The extra fields go in afterwards and insert() replaces a key that is
    // already there, so a caller can override the role as well as add an expiry.
    QJsonObject row{{"school_id", schoolId}, {"code", code}, {"role", "teacher"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return serviceInsert(QStringLiteral("staff_invite_codes"), row);
}

} // namespace zumbel::test

namespace {

// Negative hours give a time in the past; the result is cut to whole seconds.
QString inHours(double hours)
{
    return platform::core::formatUtcInstant(QDateTime::currentDateTimeUtc().addSecs(static_cast<qint64>(hours * 3600)));
}

// Gives one entry for each row, in order. A row without the key, or with a value that is not text,
// adds an empty string.
QStringList field(const QList<QJsonObject> &rows, const QString &key)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.value(key).toString();
    return out;
}

} // namespace

TEST(StaffLists, OpenCodesNewestFiftyThenTheBucketOffline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    QJsonArray rows;
    // Two more than the list may hold. Code and creation minute both follow i, so A051 is the
    // newest, and the fifty kept run down to A002 while A001 and A000 fall off.
    for (int i = 0; i < 52; ++i) {
        const QString code = QStringLiteral("A%1-BBBB").arg(i, 3, 10, QLatin1Char('0'));
        rows.append(
            QJsonObject{{"school_id", school.schoolId},
                        {"code", code},
                        {"role", "teacher"},
                        {"expires_at", inHours(48)},
                        {"created_at", QStringLiteral("2026-01-01T00:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    serviceInsertMany(QStringLiteral("staff_invite_codes"), rows);
    // This code and the two after it are created a month later than the batch, so each would stand
    // at the top of the list if its filter failed.
    insertStaffCode(school.schoolId, "EXPD-0001",
                    {{"expires_at", inHours(-1)}, {"created_at", "2026-02-01T00:00:00Z"}});
    insertStaffCode(school.schoolId, "USED-0001", {{"is_used", true}, {"created_at", "2026-02-01T00:00:00Z"}});
    // Another school's code never shows.
    insertStaffCode(createSchool(), "OTHR-0001", {{"created_at", "2026-02-01T00:00:00Z"}});

    AppTestScope online;
    signIn(online, school.staff);
    auto cache = online.container().read(entityCacheServiceProvider);
    const QString bucket = QStringLiteral("staff_invites_") + school.schoolId;
    // Placed in the bucket before the read, to show afterwards whether the old contents were
    // cleared or only added to.
    runTask(cache->put(bucket, "stale", {{"id", "stale"}}));
    const auto listed = runTask(online.container().future(staffInvitesProvider(school.schoolId)));
    ASSERT_EQ(listed.size(), 50);
    EXPECT_EQ(listed.first().value("code").toString(), "A051-BBBB") << "newest first";
    EXPECT_EQ(listed.last().value("code").toString(), "A002-BBBB");
    EXPECT_FALSE(field(listed, "code").contains("EXPD-0001"));
    EXPECT_FALSE(field(listed, "code").contains("USED-0001"));
    const auto copy = runTask(cache->list(bucket));
    EXPECT_EQ(copy.size(), 50);
    // A merge would have kept this row and left 51 in the bucket.
    EXPECT_FALSE(field(copy, "id").contains("stale")) << "the bucket is replaced as a whole";

    auto offline = offlineScope(online);
    LogCapture log;
    const auto cached = runTask(offline->container().future(staffInvitesProvider(school.schoolId)));
    EXPECT_EQ(cached.size(), 50);
    // One log line confirms that the fifty rows came from the bucket in a single fallback.
    EXPECT_EQ(log.linesStartingWith("[StaffInvites] offline → cache: ").size(), 1);
}

TEST(StaffLists, StaffRolesWithoutParentsActiveOrNot)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const TestUser gone = signUpUser(QStringLiteral("gone"));
    // The last argument makes the role inactive, which is checked on its row below.
    grantRole(gone, school.schoolId, QStringLiteral("teacher"), school.classId, false);
    const TestUser owner = signUpUser(QStringLiteral("owner"));
    grantRole(owner, school.schoolId, QStringLiteral("super_admin"));
    const TestUser parent = signUpUser(QStringLiteral("parent"));
    grantRole(parent, school.schoolId, QStringLiteral("parent"));

    AppTestScope online;
    signIn(online, school.staff);
    const auto rows = runTask(online.container().future(staffRolesProvider(school.schoolId)));
    QStringList users = field(rows, "user_id");
    // Both lists are sorted because the test makes no claim about the order of the rows.
    users.sort();
    QStringList expected{school.staff.id, gone.id, owner.id};
    expected.sort();
    EXPECT_EQ(users, expected) << "every staff row, no parent";
    for (const auto &row : rows) {
        EXPECT_TRUE(row.value("user_profiles").isObject()) << "the profile comes embedded";
        // An inactive member is still listed, and the row keeps the class it was granted for.
        if (row.value("user_id").toString() == gone.id) {
            EXPECT_FALSE(StaffRow(row).isActive());
            EXPECT_EQ(row.value("class_id").toString(), school.classId);
        }
    }

    auto offline = offlineScope(online);
    LogCapture log;
    const auto cached = runTask(offline->container().future(staffRolesProvider(school.schoolId)));
    // The admin, the inactive teacher and the owner; the parent is missing from the copy as well.
    EXPECT_EQ(cached.size(), 3);
    EXPECT_EQ(log.linesStartingWith("[StaffRoles] offline → cache: ").size(), 1);
}

TEST(StaffLabels, RolesExpiryAndRows)
{
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    // The last entry is a role without a translation: it is shown as it was stored, in both
    // languages.
    const QList<std::tuple<QString, QString, QString>> roles{
        {"teacher", "Teacher", "Onderwyser"},          {"temp_teacher", "Relief Teacher", "Hulponderwyser"},
        {"headmaster", "Headmaster", "Skoolhoof"},     {"admin", "Administrator", "Administrateur"},
        {"super_admin", "Super Admin", "Super-admin"}, {"janitor", "janitor", "janitor"},
    };
    for (const auto &[wire, english, afrikaans] : roles) {
        EXPECT_EQ(localizedRole(*en, wire), english);
        EXPECT_EQ(localizedRole(*af, wire), afrikaans);
    }

    // The expiry times are built from this same moment, so no time passes between making a case
    // and measuring it.
    const QDateTime now = QDateTime::currentDateTime();
    const auto expiring = [&](double hours) {
        return QJsonObject{
            {"expires_at", platform::core::formatUtcInstant(now.toUTC().addSecs(static_cast<qint64>(hours * 3600)))}};
    };
    // Whole days of 24 hours are counted: 23 hours gives 0, 36 gives 1, and 60 gives 2. A code 5
    // hours past its expiry gives 0 and not -1. One day and two days also check the singular and
    // plural forms.
    const QList<std::tuple<double, qint64, QString, QString>> expiries{
        {23, 0, "Expires today", "Verval vandag"},
        {36, 1, "Expires in 1 day", "Verval oor 1 dag"},
        {60, 2, "Expires in 2 days", "Verval oor 2 dae"},
        {-5, 0, "Expires today", "Verval vandag"},
    };
    for (const auto &[hours, days, english, afrikaans] : expiries) {
        const auto left = daysLeft(expiring(hours), now);
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(*left, days) << hours;
        EXPECT_EQ(expiryLine(*en, *left), english);
        EXPECT_EQ(expiryLine(*af, *left), afrikaans);
    }
    EXPECT_FALSE(daysLeft(QJsonObject{}, now).has_value()) << "no expiry, no line";

    // Rows as the tile and sheet read them.
    const StaffRow bare(QJsonObject{{"id", "r"}});
    EXPECT_TRUE(bare.isActive()) << "absent counts as active";
    EXPECT_EQ(bare.name(*en), "Unknown");
    EXPECT_EQ(bare.initials(*en), "U");
    EXPECT_EQ(bare.initials(*af), "O");
    const StaffRow empty(QJsonObject{{"user_profiles", QJsonObject{{"full_name", ""}}}});
    // A name that is present but empty is kept as it is, and only a missing one becomes "Unknown".
    // With no letter to take, the initials fall back to a question mark.
    EXPECT_EQ(empty.name(*en), "");
    EXPECT_EQ(empty.initials(*en), "?");
    const StaffRow named(QJsonObject{{"user_profiles", QJsonObject{{"full_name", "anna"}}}, {"is_active", false}});
    // The initial is raised to a capital even though the name is stored in lower case.
    EXPECT_EQ(named.initials(*en), "A");
    EXPECT_FALSE(named.isActive());
}
