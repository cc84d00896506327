// The child profile's Family tab on the stand-in.
#include "app/features/children/child_profile_screen.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_tab.h"
#include "tests/app/features/families/family_fixture.h"

#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

struct TabFixture : FamilyFixture {
    using FamilyFixture::FamilyFixture;

    void openTab(const QString &childId)
    {
        auto *profile = open<ChildProfileScreen>("/child/" + childId, "childProfileScreen");
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(waitUntil([&] { return profile->tabBar()->count() == 2 && find("familyTab"); }));
        profile->tabBar()->setCurrentIndex(1);
    }
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    int families() const { return count("families?select=id&school_id=eq." + school.schoolId); }
};

} // namespace

TEST(FamilyTab, DrawsTheFamilyTree)
{
    const struct {
        int siblings;
        int parents;
    } cases[] = {{0, 2}, {2, 1}, {0, 0}};
    for (const auto &c : cases) {
        TabFixture f;
        const QString familyId = f.family("Botha Family");
        const QString childId = f.child(familyId, "Mia");
        QStringList siblings;
        for (int i = 0; i < c.siblings; ++i)
            siblings << f.child(familyId, QStringLiteral("Sib%1").arg(i));
        const TestUser account = signUpUser("parent");
        QString linked;
        for (int i = 0; i < c.parents; ++i) {
            const QString id = f.parent(familyId, QStringLiteral("Parent %1").arg(i),
                                        i == 0 ? QJsonObject{{"user_id", account.id}} : QJsonObject{});
            if (i == 0)
                linked = id;
        }
        f.openTab(childId);
        ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabChild_" + childId); })) << c.siblings;
        EXPECT_TRUE(f.get("familyTabChild_" + childId)->property("marked").toBool());
        EXPECT_EQ(f.visible("familyTabSiblingLine"), c.siblings > 0);
        for (const QString &sibling : siblings) {
            EXPECT_TRUE(f.visible("familyTabChild_" + sibling));
            EXPECT_FALSE(f.get("familyTabChild_" + sibling)->property("marked").toBool());
        }
        EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabConnector") == (c.parents > 0); }));
        EXPECT_EQ(f.visible("familyTabNoParents"), c.parents == 0);
        if (c.parents > 0) {
            EXPECT_NE(f.get("familyTabParent_" + linked)->findChild<QLabel *>("familyTabAppLinked"), nullptr);
        }
        f.click("familyTabViewFamily");
        EXPECT_TRUE(f.waitFor("/families/" + familyId));
    }
}

TEST(FamilyTab, OnlyAdministratorLikeRolesLinkOrCreate)
{
    const struct {
        const char *role;
        bool classBound;
        bool acts;
    } cases[] = {
        {"super_admin", false, true}, {"admin", false, true}, {"headmaster", false, true}, {"teacher", true, false}};
    for (const auto &c : cases) {
        TabFixture f(c.role, c.classBound);
        const QString childId = f.child(std::nullopt, "Mia");
        f.openTab(childId);
        // The profile settles the edit flag once the user's role is read; the tab follows it.
        f.settle(currentUserProvider);
        if (c.acts)
            EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabLink") && f.visible("familyTabCreate"); }))
                << c.role;
        else
            EXPECT_FALSE(f.visible("familyTabLink") || f.visible("familyTabCreate")) << c.role;
        EXPECT_TRUE(f.visible("familyTab")) << c.role;
    }
}

TEST(FamilyTab, CreatingAFamilyWhoseLinkFailedDoesNotCreateASecond)
{
    TabFixture f;
    const QString childId = f.child(std::nullopt, "Mia");
    f.openTab(childId);
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabCreate"); }));
    f.failNext("PATCH", "children");
    f.click("familyTabCreate");
    ASSERT_TRUE(waitUntil([&] { return f.failuresLeft() == 0 && f.families() == 1; }));
    QTest::qWait(100);
    EXPECT_TRUE(f.childRow(childId).value("family_id").isNull());
    EXPECT_EQ(f.message(), "");

    f.click("familyTabCreate");
    EXPECT_TRUE(f.waitForMessage("Created \"Test Family\" and linked Mia"));
    EXPECT_EQ(f.families(), 1);
    const QString familyId = f.childRow(childId).value("family_id").toString();
    EXPECT_FALSE(familyId.isEmpty());
    // The profile reloads the child and the tab turns into the tree.
    EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabChild_" + childId); }));
}

TEST(FamilyTab, TheLinkSheetOffersTheLoadedFamilies)
{
    TabFixture f;
    const QString familyId = f.family("Botha Family");
    f.child(familyId, "Sib");
    const QString childId = f.child(std::nullopt, "Mia");
    f.openTab(childId);
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabLink"); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = f.scope.container().read(families::familiesProvider);
        return state.hasValue() && !state.hasError();
    }));
    f.click("familyTabLink");
    ASSERT_TRUE(f.waitForModal("familyPick_" + familyId));
    f.clickInModal("familyPick_" + familyId);
    EXPECT_TRUE(waitUntil([&] { return f.inModal("familyPick_" + familyId) == nullptr; }));
    EXPECT_EQ(f.childRow(childId).value("family_id").toString(), familyId);
    EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabChild_" + childId); }));
}
