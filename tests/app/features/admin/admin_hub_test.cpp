// The admin hub: its tiles, the Billing tile by role and module, and the
// routes the tiles push.
#include "app/features/admin/admin_screen.h"
#include "app/features/school/school_providers.h"
#include "platform/ui/navigation_tile.h"
#include "tests/app/features/admin/admin_fixture.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Replaces the whole settings value by this single flag, so any other setting of the school is
// gone afterwards. It is called before sign-in, so the application reads the new value from the
// start.
void setBilling(const QString &schoolId, bool on)
{
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + schoolId,
                   QStringLiteral(R"({"settings":{"modules":{"billing":%1}}})").arg(on ? "true" : "false").toUtf8(),
                   {{"Content-Type", "application/json"}});
}

} // namespace

TEST(AdminHub, BillingOnlyForAdministratorsOfABillingSchool)
{
    // Role, billing module on, tile expected. Both conditions must hold: an admin with the module
    // off and a teacher with it on both miss the tile.
    const QList<std::tuple<QString, bool, bool>> cases{
        {"admin", true, true},   {"headmaster", true, true}, {"super_admin", true, true},
        {"admin", false, false}, {"teacher", true, false},   {"temp_teacher", true, false},
    };
    for (const auto &[role, billing, shown] : cases) {
        SCOPED_TRACE(role.toStdString() + (billing ? " billing on" : " billing off"));
        const StaffSchool school = freshStaffSchool(role);
        setBilling(school.schoolId, billing);
        AdminFixture f;
        f.signInAs(school.staff);
        f.router->go(QStringLiteral("/admin"));
        ASSERT_TRUE(waitUntil([&] { return f.find<AdminScreen>(QStringLiteral("adminScreen")) != nullptr; }));
        // Waits for the modules first. Otherwise a case that expects a hidden tile could pass
        // merely because nothing had loaded yet.
        runTask(f.scope.container().future(schoolModulesProvider));
        QApplication::processEvents();
        // These tiles are expected for every role in the list, teachers included.
        for (const char *tile : {"adminTile_school-settings", "adminTile_children", "adminTile_classes",
                                 "adminTile_staff", "adminTile_incidents", "adminTile_audit"})
            EXPECT_TRUE(f.get(QString::fromLatin1(tile))->isVisibleTo(&f.window)) << tile;
        // The billing tile exists in each case and is only hidden, whereas the invite codes tile
        // below must not exist at all. isVisibleTo looks at the hidden state up to the window, so
        // the window itself need not be on screen.
        EXPECT_TRUE(
            waitUntil([&] { return f.get(QStringLiteral("adminTile_billing"))->isVisibleTo(&f.window) == shown; }));
        EXPECT_EQ(f.find(QStringLiteral("adminTile_invite-codes")), nullptr);
    }
    // While the user is unknown there is no billing, whatever the module.
    EXPECT_FALSE(AdminScreen::showsBilling(std::nullopt, true));
}

// pop() must answer true, which shows that the tap pushed a route on top of the hub and did not
// replace it.
TEST(AdminHub, TilesPushTheirScreensAndBackReturns)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AdminFixture f;
    f.signInAs(school.staff);
    f.router->go(QStringLiteral("/admin"));
    ASSERT_TRUE(waitUntil([&] { return f.find<AdminScreen>(QStringLiteral("adminScreen")) != nullptr; }));
    auto *tile = f.get<platform::ui::NavigationTile>(QStringLiteral("adminTile_staff"));
    EXPECT_EQ(tile->title(), "Staff Management");
    EXPECT_EQ(tile->subtitle(), "Invite staff and manage access");
    QTest::mouseClick(tile, Qt::LeftButton);
    f.waitFor(QStringLiteral("/admin/staff"));
    EXPECT_TRUE(f.router->pop());
    f.waitFor(QStringLiteral("/admin"));
}
