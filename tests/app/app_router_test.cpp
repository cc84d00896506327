#include "app/app_router.h"
#include "app/features/auth/auth_providers.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;

namespace {

using UserState = AsyncValue<std::optional<AppUser>>;

AppUser userWith(const QStringList &roles)
{
    platform::backend::AuthUser account;
    account.id = QStringLiteral("u1");
    QList<UserSchoolRole> list;
    int n = 0;
    for (const QString &role : roles)
        list << UserSchoolRole::fromMap(
            QJsonObject{{"id", QString("r%1").arg(++n)}, {"school_id", "s1"}, {"role", role}});
    return AppUser(account, QStringLiteral("U"), std::nullopt, list);
}

} // namespace

TEST(AppRouter, SignInRedirectTable)
{
    const UserState loading = UserState::loading();
    const UserState signedOut = UserState::data(std::nullopt);
    const UserState failedFirst = UserState::error(std::make_exception_ptr(std::runtime_error("x")));
    const UserState noRole = UserState::data(userWith({}));
    const UserState parentOnly = UserState::data(userWith({"parent"}));
    const UserState teacher = UserState::data(userWith({"teacher"}));
    const UserState parentThenTeacher = UserState::data(userWith({"parent", "teacher"}));
    const UserState reloadingTeacher = UserState::loading().withPrevious(teacher);

    struct Case {
        const char *what;
        const UserState &state;
        const char *path;
        const char *expected; // "" stays
    };
    const Case cases[] = {
        {"loading stays", loading, "/splash", ""},
        {"reloading stays", reloadingTeacher, "/login", ""},
        {"signed out to login", signedOut, "/splash", "/login"},
        {"signed out stays on login", signedOut, "/login", ""},
        {"signed out deep link", signedOut, "/child/k1", "/login"},
        {"failed first load", failedFirst, "/splash", "/login"},
        {"no role to waiting", noRole, "/home", "/waiting"},
        {"no role stays waiting", noRole, "/waiting", ""},
        {"parent only is no staff", parentOnly, "/home", "/waiting"},
        {"teacher from login", teacher, "/login", "/home"},
        {"teacher from splash", teacher, "/splash", "/home"},
        {"teacher from waiting", teacher, "/waiting", "/home"},
        {"teacher stays deep", teacher, "/daily-log/c1", ""},
        {"a staff role anywhere counts", parentThenTeacher, "/waiting", "/home"},
    };
    for (const auto &c : cases) {
        const auto target = signInRedirect(c.state, c.path);
        EXPECT_EQ(target.value_or(QString()), QString(c.expected)) << c.what;
    }
}

TEST(AppRouter, FollowsTheSignInStateAndResolvesTheTable)
{
    const QString school = createSchool();
    const TestUser teacher = signUpUser(QStringLiteral("router"));

    AppTestScope scope;
    auto router = scope.container().read(routerProvider);
    QWidget host;
    router->attachTo(&host);
    // Nobody signed in: the splash gives way to the sign-in screen.
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/login"; })) << router->location().toStdString();

    auto notifier = authNotifierProvider.notifier(scope.container());
    runTask(notifier->signInWithEmail(teacher.email, teacher.password));
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/waiting"; })) << router->location().toStdString();

    // The waiting screen names the address to give, and "Check again" picks up a new role.
    auto *waiting = router->currentScreen();
    ASSERT_NE(waiting, nullptr);
    auto *email = waiting->findChild<QLabel *>(QStringLiteral("waitingEmail"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), teacher.email);
    grantRole(teacher, school, QStringLiteral("teacher"));
    auto *checkAgain = waiting->findChild<QPushButton *>(QStringLiteral("checkAgainButton"));
    ASSERT_NE(checkAgain, nullptr);
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router->location() == "/home"; })) << router->location().toStdString();
    ASSERT_NE(router->shell(), nullptr);

    struct Case {
        const char *go;
        const char *lands;
        const char *screen;
    };
    const Case cases[] = {
        {"/billing/families/abc", "/families/abc", "placeholder:FamilyDetailScreen"},
        {"/billing/families", "/families", "placeholder:FamiliesScreen"},
        {"/admin/classes/c9", "/admin/classes/c9", "classDetailScreen"},
        {"/classes/c1", "/classes/c1", "classDetailScreen"},
        {"/classes", "/classes", "classListScreen"},
        {"/admin/classes", "/admin/classes", "manageClassesScreen"},
        {"/admin/children", "/admin/children", "manageChildrenScreen"},
        {"/add-child?classId=c1", "/add-child?classId=c1", "addChildScreen"},
        {"/child/k1", "/child/k1", "childProfileScreen"},
        {"/incident/new?childId=k1", "/incident/new?childId=k1", "incidentReportScreen"},
        {"/photos/upload?classId=c1", "/photos/upload?classId=c1", "photoUploadScreen"},
        {"/photos/gallery", "/photos/gallery", "photoGalleryScreen"},
        {"/gallery", "/gallery", "photoGalleryScreen"},
        {"/login", "/home", "placeholder:DashboardScreen"},
    };
    for (const auto &c : cases) {
        router->go(c.go);
        ASSERT_TRUE(waitUntil([&] { return router->location() == c.lands; }))
            << c.go << " -> " << router->location().toStdString();
        ASSERT_NE(router->currentScreen(), nullptr) << c.go;
        EXPECT_EQ(router->currentScreen()->objectName(), QString(c.screen)) << c.go;
    }
    router->go("/no/such/page");
    EXPECT_NE(router->currentScreen()->objectName(), "placeholder:DashboardScreen");

    // Signing out from anywhere returns to the sign-in screen.
    router->go("/classes/c1");
    runTask(notifier->signOut());
    EXPECT_TRUE(waitUntil([&] { return router->location() == "/login"; })) << router->location().toStdString();
}
