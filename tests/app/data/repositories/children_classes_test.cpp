/*
 * Checks the children and classes repositories, the shared list providers and the daily log
 * settings against a backend with freshly made schools. The offline tests read through a signed-in
 * scope, carry its options into a scope without a network and compare what the cache still
 * answers. Cached children belong to the scope of the list that last read them, so the order of
 * the online reads decides the offline results. Other tests follow writes and their failures to
 * the caller, and check which rows a user's role makes visible.
 */
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/classes/classes_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/core/write_refused.h"
#include "tests/app/data/repositories/repository_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::core::BackendError;

namespace {

// Keeps the order of the list, so a direct comparison also checks the sorting; wrap it in sorted()
// where order is not part of the test.
QStringList namesOf(const QList<Child> &children)
{
    QStringList names;
    for (const Child &child : children)
        names << child.firstName();
    return names;
}

QStringList namesOf(const QList<SchoolClass> &classes)
{
    QStringList names;
    for (const SchoolClass &schoolClass : classes)
        names << schoolClass.name();
    return names;
}

// Sorts a copy in ascending order, the reverse of the order in which the repositories return
// names.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A school with classes "Acorns" and "Birches": Anna and Zoe (severe
// allergy) in Acorns, Mia in Birches, Old (inactive) in Acorns.
struct Kids {
    TestSchool school;
    // Ids, not names: the class ids go into queries and role grants, and the child ids below are
    // passed to getChild.
    QString acorns;
    QString birches;
    QString anna, zoe, mia, old;
};

// The school arrives with a class of its own, so it ends up with three classes. Tests that count
// classes depend on that.
Kids freshKids()
{
    Kids k;
    k.school = freshSchool();
    k.acorns = createClass(k.school.id, QStringLiteral("Acorns"));
    k.birches = createClass(k.school.id, QStringLiteral("Birches"));
    k.anna = addChild(k.school.id, k.acorns, QStringLiteral("Anna"));
    k.zoe = addChild(k.school.id, k.acorns, QStringLiteral("Zoe"));
    k.mia = addChild(k.school.id, k.birches, QStringLiteral("Mia"));
    // Keeps the class id of Acorns while inactive, so a list or count that looked at the class
    // alone would wrongly include this child.
    k.old = addChild(k.school.id, k.acorns, QStringLiteral("Old"), QJsonObject{{"is_active", false}});
    // This row is what makes hasAllergyAlert() true for Zoe.
    serviceInsert(QStringLiteral("child_allergies"),
                  QJsonObject{{"child_id", k.zoe}, {"allergen", "Peanuts"}, {"severity", "severe"}});
    return k;
}

// Returned by pointer so that a test can end the online scope before it opens an offline one on
// the same state.
std::unique_ptr<AppTestScope> signedInScope(const TestUser &user)
{
    auto scope = std::make_unique<AppTestScope>();
    signIn(*scope, user);
    return scope;
}

} // namespace

TEST(ChildrenRepository, ListsAreCachedByScopeAndAnsweredFromTheCacheOffline)
{
    const Kids k = freshKids();
    auto online = signedInScope(k.school.admin);
    {
        auto repo = online->container().read(childrenRepositoryProvider);
        // The school list must be read before the class list. It files Zoe, Mia and Anna under the
        // school; the Acorns read then moves Zoe and Anna to the class, which leaves Mia alone in
        // the school's offline list.
        const QList<Child> school = runTask(repo->getChildrenForSchool(k.school.id));
        EXPECT_EQ(namesOf(school), (QStringList{"Zoe", "Mia", "Anna"})) << "first name descending, active only";
        EXPECT_EQ(school[1].className(), QStringLiteral("Birches"));
        EXPECT_TRUE(school[0].hasAllergyAlert());

        const QList<Child> acorns = runTask(repo->getChildrenForClass(k.acorns));
        EXPECT_EQ(namesOf(acorns), (QStringList{"Zoe", "Anna"}));
        EXPECT_FALSE(acorns[0].className().has_value()) << "the class is not embedded";

        // Opening one child keeps it in the class list it was cached for.
        EXPECT_EQ(runTask(repo->getChild(k.anna)).firstName(), QStringLiteral("Anna"));
    }
    // Derived from the online scope, so it has to be taken before the reset below.
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    auto repo = scope.container().read(childrenRepositoryProvider);
    LogCapture log;
    // A scoped list read moves its rows into its scope.
    EXPECT_EQ(namesOf(runTask(repo->getChildrenForSchool(k.school.id))), QStringList{"Mia"});
    // Sorted because the order of cached rows is not part of what is tested here.
    EXPECT_EQ(sorted(namesOf(runTask(repo->getChildrenForClass(k.acorns)))), (QStringList{"Anna", "Zoe"}));
    EXPECT_TRUE(runTask(repo->getChildrenForClass(k.birches)).isEmpty()) << "never read for that class";
    EXPECT_EQ(runTask(repo->getChild(k.anna)).lastName(), QStringLiteral("Tester"));
    EXPECT_EQ(runTask(repo->getChild(k.mia)).firstName(), QStringLiteral("Mia")) << "the list's copy serves too";
    try {
        // Old is inactive, so neither list returned it, and it was never opened on its own. With
        // no copy to fall back on, the original failure is thrown.
        runTask(repo->getChild(k.old));
        ADD_FAILURE() << "a child never read has no copy";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 0) << "the network failure itself";
    }

    for (const QString prefix :
         {"[Children] getChildrenForSchool offline → cache: ", "[Children] getChildrenForClass offline → cache: ",
          "[Children] getChild offline → cache: "})
        EXPECT_TRUE(log.linesStartingWith(prefix).size() >= 1) << prefix.toStdString();
    // One line for Acorns and one for Birches: a fallback that finds nothing is logged too.
    EXPECT_EQ(log.linesStartingWith("[Children] getChildrenForClass").size(), 2);
    // Anna, Mia and Old make three; the lookup that ended in an error logged its attempt before
    // failing.
    EXPECT_EQ(log.linesStartingWith("[Children] getChild offline").size(), 3);
}

TEST(ChildrenRepository, WritesGoStraightToTheBackendAndTheirFailuresReachTheCaller)
{
    const Kids k = freshKids();
    // A second school supplies a class id that is real but does not belong to the admin's school.
    const TestSchool other = freshSchool();
    auto scope = signedInScope(k.school.admin);
    auto repo = scope->container().read(childrenRepositoryProvider);
    LogCapture log;

    // Medical notes and the enrolment date are left out on purpose: the checks below expect the
    // first to stay empty and the second to come back as today.
    ChildrenRepository::NewChild fresh;
    fresh.schoolId = k.school.id;
    fresh.classId = k.birches;
    fresh.firstName = QStringLiteral("Nomsa");
    fresh.lastName = QStringLiteral("Dube");
    fresh.dateOfBirth = QDate(2023, 7, 14);
    fresh.gender = QStringLiteral("female");
    fresh.photoConsent = true;
    const Child created = runTask(repo->createChild(fresh));
    EXPECT_EQ(created.dateOfBirth(), QDate(2023, 7, 14));
    EXPECT_EQ(created.enrollmentDate(), QDate::currentDate());
    EXPECT_EQ(created.gender(), QStringLiteral("female"));
    EXPECT_FALSE(created.medicalNotes().has_value());
    // Reads the stored row through the service helper, so the check does not rest on what the
    // repository returned.
    const QJsonObject row = serviceRows("children", "id=eq." + created.id()).at(0).toObject();
    EXPECT_EQ(row["date_of_birth"].toString(), "2023-07-14");
    EXPECT_TRUE(row["is_active"].toBool());

    // The map names just the columns to change. The last name is not among them, so the full name
    // becomes "Thandi Dube".
    const Child renamed = runTask(
        repo->updateChild(created.id(), QJsonObject{{"first_name", "Thandi"}, {"medical_notes", "Asthma"}}));
    EXPECT_EQ(renamed.fullName(), QStringLiteral("Thandi Dube"));
    EXPECT_EQ(renamed.medicalNotes(), QStringLiteral("Asthma"));

    struct Case {
        const char *what;
        // Held as a function so that the write runs inside EXPECT_THROW and not while the table is
        // being built.
        std::function<void()> write;
    };
    // An update that reaches no row is refused as not saved.
    EXPECT_THROW(runTask(repo->updateChild(platform::core::newUuidV4(), QJsonObject{{"first_name", "X"}})),
                 platform::core::WriteRefused);
    const Case cases[] = {
        {"a child in another school's class",
         [&] {
             // Copies the valid child and changes one field, so the mismatch between school and
             // class is the one thing that can cause the refusal.
             ChildrenRepository::NewChild wrong = fresh;
             wrong.classId = other.classId;
             runTask(repo->createChild(wrong));
         }},
    };
    for (const Case &c : cases)
        EXPECT_THROW(c.write(), BackendError) << c.what;

    // Must come before any read in this test, since a read could fill the cache and hide whether
    // the writes did.
    auto cache = scope->container().read(entityCacheServiceProvider);
    EXPECT_TRUE(runTask(cache->list("children")).isEmpty()) << "writes keep no copy";
    // Failed writes are not logged by the repository either; the exception is the caller's only
    // notice.
    EXPECT_TRUE(log.linesStartingWith("[Children]").isEmpty());

    // Reading a child that does not exist logs, finds no copy and fails with the backend's answer.
    try {
        runTask(repo->getChild(platform::core::newUuidV4()));
        ADD_FAILURE() << "no such child";
    } catch (const BackendError &error) {
        // A status other than 0 means the backend answered. The offline test above expects 0,
        // which stands for the network failure.
        EXPECT_NE(error.status(), 0);
    }
    // The fallback line appears although the scope is online: a failed read looks in the cache
    // whatever the reason for the failure.
    EXPECT_EQ(log.linesStartingWith("[Children] getChild offline → cache: ").size(), 1);
}

TEST(ClassesRepository, ListAndDetailAreCachedAndWritesReachTheBackend)
{
    const Kids k = freshKids();
    createClass(k.school.id, QStringLiteral("Closed")); // made inactive below
    // Filters by school as well as name, so classes called "Closed" in other schools stay as they
    // are.
    serviceRequest("PATCH", "/rest/v1/classes?name=eq.Closed&school_id=eq." + k.school.id,
                   QJsonDocument(QJsonObject{{"is_active", false}}).toJson());
    auto online = signedInScope(k.school.admin);
    {
        auto repo = online->container().read(classesRepositoryProvider);
        const QList<SchoolClass> classes = runTask(repo->getClassesForSchool(k.school.id));
        // freshSchool's own class has a generated name starting with "Class".
        ASSERT_EQ(classes.size(), 3);
        // In descending order the generated "Class" name comes before Birches and Acorns. mid(1)
        // drops it, so its exact spelling does not matter.
        EXPECT_EQ(namesOf(classes).mid(1), (QStringList{"Birches", "Acorns"})) << "name descending, active only";
        // Enrolled children only: Old, withdrawn, keeps the class id of Acorns.
        EXPECT_EQ(classes[2].childCount(), 2) << "the list";
        EXPECT_EQ(runTask(repo->getClass(k.acorns)).childCount(), 2) << "the detail";
        // Changes the capacity alone; the class returned from a write must still carry its child
        // count, here Anna and Zoe.
        EXPECT_EQ(runTask(repo->updateClass(k.acorns, QJsonObject{{"capacity", 9}})).childCount(), 2)
            << "a written class";
        EXPECT_EQ(runTask(repo->getClass(k.birches)).childCount(), 1);

        ClassesRepository::NewClass fresh;
        fresh.schoolId = k.school.id;
        fresh.name = QStringLiteral("Daisies");
        fresh.color = QStringLiteral("#9DC49C");
        fresh.capacity = 12;
        const SchoolClass created = runTask(repo->createClass(fresh));
        // A class without children reports 0, so the count needs no special case for a new class.
        EXPECT_EQ(created.childCount(), 0);
        EXPECT_EQ(created.capacity(), 12);
        EXPECT_EQ(created.ageGroup(), std::nullopt);
        // Sends one column. The colour given at creation has to survive, which the check after
        // next confirms.
        const SchoolClass updated = runTask(repo->updateClass(created.id(), QJsonObject{{"age_group", "2-3 years"}}));
        EXPECT_EQ(updated.ageGroup(), QStringLiteral("2-3 years"));
        EXPECT_EQ(updated.color(), QStringLiteral("#9DC49C"));
        // An unused id matches no row, and the update is refused instead of returning as if it had
        // been saved.
        EXPECT_THROW(runTask(repo->updateClass(platform::core::newUuidV4(), QJsonObject{{"name", "X"}})),
                     platform::core::WriteRefused);
    }
    const AppTestScope::Options offline = offlineOptions(*online);
    online.reset();

    AppTestScope scope(offline);
    auto repo = scope.container().read(classesRepositoryProvider);
    LogCapture log;
    // Sorted upwards, Acorns and Birches come before the names starting with "C" or "D", so taking
    // the first two avoids spelling out the generated name.
    EXPECT_EQ(sorted(namesOf(runTask(repo->getClassesForSchool(k.school.id)))).mid(0, 2),
              (QStringList{"Acorns", "Birches"}));
    EXPECT_EQ(runTask(repo->getClass(k.birches)).name(), QStringLiteral("Birches"));
    EXPECT_EQ(runTask(repo->getClass(k.acorns)).childCount(), 2) << "the cached detail";
    // The added letter gives an id that no cached class has, so the read ends in the network
    // failure.
    EXPECT_THROW(runTask(repo->getClass(k.acorns + "x")), BackendError);
    EXPECT_EQ(log.linesStartingWith("[Classes] getClassesForSchool offline → cache: ").size(), 1);
    // Birches, Acorns and the unknown id each log once, the failed lookup included.
    EXPECT_EQ(log.linesStartingWith("[Classes] getClass offline → cache: ").size(), 3);
}

TEST(SharedLists, FollowTheFirstRoleOfTheSignedInUser)
{
    const Kids k = freshKids();
    struct Case {
        const char *what;
        QString role; // empty: no role at all
        QString classId; // of the role
        // Expected first names in the order the provider must return them, descending.
        QStringList visible;
        // Acorns, Birches and the school's own class make 3 for anyone with a role there, whether
        // or not the role names a class.
        int classes;
        std::optional<QString> myClass;
    };
    // A role with a class narrows the visible children to that class. Without a class, teacher and
    // headmaster see the three active children of the school, and a user without a role gets empty
    // lists.
    const Case cases[] = {
        {"teacher of a class", "teacher", k.acorns, {"Zoe", "Anna"}, 3, k.acorns},
        {"relief teacher of a class", "temp_teacher", k.birches, {"Mia"}, 3, k.birches},
        {"teacher without a class", "teacher", {}, {"Zoe", "Mia", "Anna"}, 3, std::nullopt},
        {"headmaster", "headmaster", {}, {"Zoe", "Mia", "Anna"}, 3, std::nullopt},
        {"no role", {}, {}, {}, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new user and scope for each case, so neither a role nor a provider's loaded value
        // carries over from the case before.
        const TestUser user = signUpUser(QStringLiteral("staff"));
        if (!c.role.isEmpty())
            grantRole(user, k.school.id, c.role, c.classId);
        auto scope = signedInScope(user);
        auto &container = scope->container();
        EXPECT_EQ(namesOf(runTask(container.future(visibleChildrenProvider))), c.visible) << c.what;
        EXPECT_EQ(runTask(container.future(schoolClassesProvider)).size(), c.classes) << c.what;
        EXPECT_EQ(runTask(container.future(myClassIdProvider)), c.myClass) << c.what;
        // This provider takes its class as an argument and ignores the user's own: the Acorns
        // teacher, who does not see Mia in the visible list, still gets her here.
        EXPECT_EQ(namesOf(runTask(container.future(classChildrenProvider(k.birches)))),
                  c.role.isEmpty() ? QStringList() : QStringList{"Mia"})
            << c.what;
    }

    // Without a signed-in user the providers settle on empty values instead of failing, so their
    // readers need no separate signed-out branch.
    AppTestScope signedOut;
    EXPECT_TRUE(runTask(signedOut.container().future(visibleChildrenProvider)).isEmpty());
    EXPECT_TRUE(runTask(signedOut.container().future(schoolClassesProvider)).isEmpty());
    EXPECT_FALSE(runTask(signedOut.container().future(myClassIdProvider)).has_value());
}

TEST(ClassLogConfig, ReadsDefaultsForAClassWithoutARowAndSavesOneRowPerClass)
{
    const TestSchool school = freshSchool();
    auto scope = signedInScope(school.admin);
    auto &container = scope->container();

    // Reading before any save gives a usable object: no id, which marks it as not stored, an empty
    // school id, and mood and meals switched on.
    const ClassLogConfig initial = runTask(container.future(classLogConfigProvider(school.classId)));
    EXPECT_FALSE(initial.id().has_value());
    EXPECT_EQ(initial.classId(), school.classId);
    EXPECT_EQ(initial.schoolId(), QString());
    EXPECT_TRUE(initial.trackMood() && initial.trackMeals());
    EXPECT_FALSE(initial.trackSleep() || initial.trackMilk() || initial.trackNappy());

    // Mood and meals are not set here and keep their defaults. The school id has to be given,
    // since the defaults read above carry none.
    ClassLogConfig::Fields fields;
    fields.classId = school.classId;
    fields.schoolId = school.id;
    fields.trackSleep = true;
    auto repository = container.read(classesRepositoryProvider);
    runTask(repository->saveLogConfig(ClassLogConfig(fields)));
    fields.trackMilk = true;
    fields.trackMood = false;
    // The fields still have no id, so the single row counted next shows that the save matches on
    // the class and overwrites.
    runTask(repository->saveLogConfig(ClassLogConfig(fields)));
    EXPECT_EQ(serviceRows("class_daily_log_config", "class_id=eq." + school.classId).size(), 1);

    // The save reloads what the class's sections were read into.
    const ClassLogConfig saved = runTask(container.future(classLogConfigProvider(school.classId)));
    // An id is now present, which tells a stored configuration from the defaults. The provider was
    // already loaded above, so without a reload it would still show none.
    EXPECT_TRUE(saved.id().has_value());
    EXPECT_TRUE(saved.trackSleep() && saved.trackMilk());
    EXPECT_FALSE(saved.trackMood());
    EXPECT_EQ(saved.schoolId(), school.id);

    // A teacher may not change it: the failure reaches the caller.
    const TestUser teacher = signUpUser(QStringLiteral("teacher"));
    // The role is granted for this very class, so the refusal comes from being a teacher and not
    // from belonging elsewhere.
    grantRole(teacher, school.id, QStringLiteral("teacher"), school.classId);
    auto teacherScope = signedInScope(teacher);
    EXPECT_THROW(
        runTask(teacherScope->container().read(classesRepositoryProvider)->saveLogConfig(ClassLogConfig(fields))),
        BackendError);

    // Nothing is kept for offline use.
    AppTestScope offline(offlineOptions(*scope));
    LogCapture log;
    // The configuration was read online just before, yet the read fails here: callers must expect
    // an error offline, not the defaults.
    EXPECT_THROW(runTask(offline.container().future(classLogConfigProvider(school.classId))), BackendError);
    // No fallback is attempted, so nothing is logged, unlike the child and class reads above.
    EXPECT_TRUE(log.lines().isEmpty());
}
