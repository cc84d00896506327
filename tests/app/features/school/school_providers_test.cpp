/*
 * Checks how a school's settings and calendar events reach the app through schoolModulesProvider
 * and schoolHolidaysProvider. A test first writes the school's data with a service request, then
 * signs a teacher of that school in on a fresh AppTestScope, listens to the provider and awaits
 * its future. The data must be stored before the provider is first listened to, since a single
 * result is awaited and not a later update.
 */
#include "app/features/auth/auth_providers.h"
#include "app/features/school/school_providers.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

const Headers kJson{{"Content-Type", "application/json"}};

// A signed-in teacher of a fresh school with the given settings document.
struct SignedInSchool {
    QString schoolId;
    TestUser user;
};

// settingsJson is spliced in as raw JSON, not as a string, so it has to be a valid JSON value
// itself: "null" makes the body {"settings":null}.
SignedInSchool schoolWithSettings(const char *settingsJson)
{
    SignedInSchool s;
    s.schoolId = createSchool();
    const QByteArray patch = QByteArray(R"({"settings":)") + settingsJson + "}";
    // An ASSERT would have to return without a value here, so a refused write is recorded as a
    // failure and the helper goes on.
    EXPECT_LT(serviceRequest("PATCH", "/rest/v1/schools?id=eq." + s.schoolId, patch, kJson).status, 300);
    s.user = signUpUser(QStringLiteral("modules"));
    grantRole(s.user, s.schoolId, QStringLiteral("teacher"));
    return s;
}

void signIn(AppTestScope &scope, const TestUser &user)
{
    runTask(scope.client().auth().signInWithPassword(user.email, user.password));
}

} // namespace

TEST(SchoolProviders, ReadTheFirstSchoolsModulesOrFallBackToTheDefaults)
{
    struct Case {
        const char *settings;
        bool messages;
        bool photos;
        QSet<int> days;
    };
    // The first row differs from the defaults in all three values, so it cannot pass by falling
    // back. In the last row the valid day 1 is dropped together with "x".
    const Case cases[] = {
        {R"({"modules":{"messages":true,"photos":false},"operating_days":[1,2,3]})", true, false, {1, 2, 3}},
        {"null", false, true, {1, 2, 3, 4, 5}},
        {R"({"operating_days":[1,"x"]})", false, true, {1, 2, 3, 4, 5}}, // malformed: all default
    };
    for (const auto &c : cases) {
        const SignedInSchool school = schoolWithSettings(c.settings);
        AppTestScope scope;
        signIn(scope, school.user);
        // The handle holds the subscription until the end of the pass, so the provider has a
        // listener while its future is awaited.
        auto keep = scope.container().listen(schoolModulesProvider, [](const auto *, const auto &) {});
        const SchoolModules modules = runTask(scope.container().future(schoolModulesProvider));
        EXPECT_EQ(modules.messages(), c.messages) << c.settings;
        EXPECT_EQ(modules.photos(), c.photos) << c.settings;
        EXPECT_EQ(modules.operatingDays(), c.days) << c.settings;
    }

    // Nobody signed in, or the backend unreachable: the defaults.
    AppTestScope signedOut;
    EXPECT_EQ(runTask(signedOut.container().future(schoolModulesProvider)), SchoolModules::defaults());
    AppTestScope::Options offline;
    offline.url = unreachableUrl();
    AppTestScope unreachable(offline);
    EXPECT_EQ(runTask(unreachable.container().future(schoolModulesProvider)), SchoolModules::defaults());
}

TEST(SchoolProviders, HolidaysOfThisYearBecomeDayKeys)
{
    const SignedInSchool school = schoolWithSettings("{}");
    const int year = QDate::currentDate().year();
    // The break begins last year and ends in this one, so it counts whole. The market day is of
    // this year but no holiday, and the last event is a holiday that ended before this year began.
    const QJsonArray events{
        QJsonObject{{"school_id", school.schoolId},
                    {"title", "Winter break"},
                    {"event_type", "holiday"},
                    {"start_date", QStringLiteral("%1-12-30").arg(year - 1)},
                    {"end_date", QStringLiteral("%1-01-02").arg(year)}},
        QJsonObject{{"school_id", school.schoolId},
                    {"title", "Market"},
                    {"event_type", "market_day"},
                    {"start_date", QStringLiteral("%1-03-03").arg(year)},
                    {"end_date", QStringLiteral("%1-03-03").arg(year)}},
        QJsonObject{{"school_id", school.schoolId},
                    {"title", "Last year"},
                    {"event_type", "holiday"},
                    {"start_date", QStringLiteral("%1-06-01").arg(year - 1)},
                    {"end_date", QStringLiteral("%1-06-02").arg(year - 1)}},
    };
    ASSERT_LT(serviceRequest("POST", "/rest/v1/calendar_events", QJsonDocument(events).toJson(), kJson).status, 300);

    AppTestScope scope;
    signIn(scope, school.user);
    auto keep = scope.container().listen(schoolHolidaysProvider, [](const auto *, const auto &) {});
    const QSet<QString> keys = runTask(scope.container().future(schoolHolidaysProvider));
    // Both ends of the break are included: 30 December to 2 January gives four keys, two of them
    // in the year before. The sets are compared whole, so a key from either other event fails the
    // test.
    EXPECT_EQ(keys,
              (QSet<QString>{QStringLiteral("%1-12-30").arg(year - 1), QStringLiteral("%1-12-31").arg(year - 1),
                             QStringLiteral("%1-01-01").arg(year), QStringLiteral("%1-01-02").arg(year)}));
}
