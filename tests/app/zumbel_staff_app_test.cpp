/*
 * Signs a new admin in, opens a class screen, then switches theme and language while it is
 * showing. Pointers taken before the switch are compared with those found after it, which tells an
 * update in place from a rebuild. A last pop checks the part of the stack that was not visible.
 */
#include "app/features/auth/auth_providers.h"
#include "app/features/shell/main_shell.h"
#include "app/l10n/locale_notifier.h"
#include "platform/ui/navigation_rail.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_adaptive_colors.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/backend/support/backend_fixture.h"

using namespace zumbel;
using namespace zumbel::test;

TEST(ZumbelStaffApp, ThemeAndLanguageChangesKeepEveryBranchStack)
{
    const QString school = createSchool();
    const TestUser user = signUpUser(QStringLiteral("app"));
    grantRole(user, school, QStringLiteral("admin"));

    AppScreenFixture f;
    runTask(authNotifierProvider.notifier(f.scope.container())->signInWithEmail(user.email, user.password));
    ASSERT_TRUE(f.waitFor("/home"));
    f.router->go("/classes/c1");
    ASSERT_TRUE(f.waitFor("/classes/c1"));
    auto *shell = f.find<MainShell>("mainShell");
    ASSERT_NE(shell, nullptr);
    // A rebuilt screen on the same route would still pass the location check below; only the kept
    // pointer tells the two apart.
    auto *keptScreen = f.router->currentScreen();
    EXPECT_EQ(shell->rail()->destinations().at(1).label, "Classes");
    // The theme change is judged only by this colour becoming different, so it has to be read
    // before setMode.
    const QColor lightBackground = ZumbelAdaptiveColors::of(f.app->host()).background;

    auto theme = themeModeProvider.notifier(f.scope.container())->setMode(ThemeMode::Dark);
    runTask(std::move(theme));
    auto language = localeProvider.notifier(f.scope.container())->setLocale(QStringLiteral("af"));
    runTask(std::move(language));

    // Every open screen is restyled and re-texted in place: same route, same
    // screen object, same shell, the stack below it still there.
    EXPECT_TRUE(waitUntil([&] { return shell->rail()->destinations().at(1).label == "Klasse"; }));
    EXPECT_TRUE(waitUntil([&] { return ZumbelAdaptiveColors::of(f.app->host()).background != lightBackground; }));
    EXPECT_EQ(f.router->location(), "/classes/c1");
    EXPECT_EQ(f.router->currentScreen(), keptScreen);
    EXPECT_EQ(f.find<MainShell>("mainShell"), shell);
    ASSERT_TRUE(f.router->pop());
    EXPECT_TRUE(f.waitFor("/classes"));
}
