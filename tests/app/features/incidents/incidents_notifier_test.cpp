// The incidents notifier against the stand-in: who may record, which school,
// and where a new incident lands in the list.
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

IncidentsNotifier::Report reportFor(const QString &childId, QDateTime occurredAt)
{
    IncidentsNotifier::Report report;
    report.childId = childId;
    report.severity = QStringLiteral("minor");
    report.occurredAt = occurredAt;
    report.description = QStringLiteral("Tripped on the mat");
    report.actionTaken = QStringLiteral("Hug");
    return report;
}

QStringList ids(const QList<Incident> &incidents)
{
    QStringList out;
    for (const Incident &i : incidents)
        out << i.id();
    return out;
}

// An empty result means that nothing was recorded; the tests tell it apart from a stored or queued
// incident by that alone.
std::optional<Incident> create(AppTestScope &scope, IncidentsNotifier::Report report)
{
    return runTask(incidentsNotifierProvider.notifier(scope.container())->create(std::move(report)));
}

} // namespace

TEST(IncidentsNotifier, RecordsNothingWithoutASignedInStaffRole)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ana"), "2021-05-05");
    const TestUser roleless = signUpUser(QStringLiteral("roleless"));

    // The null pointer stands for nobody signed in. The cast gives both entries of the list the
    // same type, which the loop needs.
    for (const TestUser *user : {static_cast<const TestUser *>(nullptr), &roleless}) {
        SCOPED_TRACE(user ? "a user without a role" : "nobody signed in");
        // A scope for each round, so the second user does not start with what the first one left.
        AppTestScope scope;
        if (user)
            signIn(scope, *user);
        EXPECT_FALSE(create(scope, reportFor(child, QDateTime::currentDateTime())).has_value());
        // The local cache is checked as well as the backend, because an incident kept only there
        // would still turn up in a list.
        EXPECT_TRUE(runTask(scope.container().read(appDatabaseProvider)->incidentsCache().select()).empty());
        // Without a role the list loads as empty; it does not end in an error.
        EXPECT_TRUE(runTask(scope.container().future(incidentsNotifierProvider)).isEmpty());
    }
    EXPECT_TRUE(serviceSelect(QStringLiteral("incidents?child_id=eq.") + child).isEmpty());
}

TEST(IncidentsNotifier, PrependsToALoadedListUnsortedOnlineAndOffline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2021-05-05");
    const QString newest = serviceInsert(QStringLiteral("incidents"),
                                         {{"child_id", child},
                                          {"school_id", school.schoolId},
                                          {"occurred_at", "2030-01-01T10:00:00Z"},
                                          {"description", "Later"},
                                          {"action_taken", "None"},
                                          {"reported_by", school.staff.id}})
                               .value("id")
                               .toString();
    AppTestScope online;
    signIn(online, school.staff);
    // Held to the end of the test, so the list has a listener while create adds to it.
    auto keep = online.container().listen(incidentsNotifierProvider, [](const auto *, const auto &) {});
    EXPECT_EQ(ids(runTask(online.container().future(incidentsNotifierProvider))), QStringList{newest});

    // Older than the listed one, yet first: the list is not sorted again.
    const auto stored = create(online, reportFor(child, QDateTime(QDate(2024, 3, 1), QTime(8, 0))));
    ASSERT_TRUE(stored.has_value());
    // Read at once, without loading again: the new incident is already in the list the notifier
    // holds.
    EXPECT_EQ(ids(online.container().read(incidentsNotifierProvider).value()), (QStringList{stored->id(), newest}));
    const QJsonObject row = serviceSelect(QStringLiteral("incidents?id=eq.") + stored->id()).at(0).toObject();
    // Neither value was in the report, so both were filled in from the signed-in teacher.
    EXPECT_EQ(row.value("school_id").toString(), school.schoolId);
    EXPECT_EQ(row.value("reported_by").toString(), school.staff.id);

    // Out of reach: the id that waits in the outbox heads the cached list.
    auto offline = offlineScope(online);
    auto keepOffline = offline->container().listen(incidentsNotifierProvider, [](const auto *, const auto &) {});
    // The cached list is taken as it comes, and the check at the end only asks that the queued
    // incident stands in front of it.
    const QStringList before = ids(runTask(offline->container().future(incidentsNotifierProvider)));
    const auto queued = create(*offline, reportFor(child, QDateTime(QDate(2024, 3, 2), QTime(9, 0))));
    ASSERT_TRUE(queued.has_value());
    const auto ops = runTask(offline->container().read(appDatabaseProvider)->pendingOperations().select());
    // Just this one: the incident created online went through and left nothing waiting.
    ASSERT_EQ(ops.size(), 1u);
    // The caller gets the id under which the incident will be sent, so the entry in the list and
    // the later row are the same incident.
    EXPECT_EQ(ops.front().rowId, queued->id());
    EXPECT_EQ(ids(offline->container().read(incidentsNotifierProvider).value()), QStringList{queued->id()} + before);
}

TEST(IncidentsNotifier, WorksInTheSchoolOfTheFirstRole)
{
    const StaffSchool first = freshStaffSchool(QStringLiteral("teacher"));
    const QString second = createSchool();
    // Granted second and with another role, so a choice by the latest grant would pick the wrong
    // school.
    grantRole(first.staff, second, QStringLiteral("admin"));
    const QString child = addChild(first.schoolId, first.classId, std::nullopt, QStringLiteral("Cai"), "2021-05-05");
    AppTestScope scope;
    signIn(scope, first.staff);
    const auto user = runTask(scope.container().future(currentUserProvider));
    // Makes sure that both roles have arrived; with one role the test could not tell the schools
    // apart.
    ASSERT_TRUE(user && user->roles().size() == 2);
    ASSERT_EQ(user->schoolId(), first.schoolId) << "the stand-in answers roles in the order they were granted";

    // The report does not say which school it belongs to, so the stored school id shows which one
    // the notifier worked in.
    const auto created = create(scope, reportFor(child, QDateTime::currentDateTime()));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(serviceSelect(QStringLiteral("incidents?id=eq.") + created->id()).at(0)["school_id"].toString(),
              first.schoolId);
}
