// The child profile's Family tab on the stand-in.
#include "app/features/children/child_profile_screen.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/family_tab.h"
#include "tests/app/features/families/family_fixture.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

const QRegularExpression kPickRow(QStringLiteral("^familyPick_"));

struct TabFixture : FamilyFixture {
    using FamilyFixture::FamilyFixture;

    void openTab(const QString &childId)
    {
        auto *profile = open<ChildProfileScreen>("/child/" + childId, "childProfileScreen");
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(waitUntil([&] { return profile->tabBar()->count() == 2 && find("familyTab"); }));
        profile->tabBar()->setCurrentIndex(1);
    }
    // Presses "Link to Family" once the families it offers have loaded.
    void openLinkSheet(const QString &childId)
    {
        openTab(childId);
        ASSERT_TRUE(waitUntil([&] { return visible("familyTabLink"); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto state = scope.container().read(families::familiesProvider);
            return state.hasValue() && !state.hasError();
        }));
        click("familyTabLink");
    }
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    int families() const { return count("families?select=id&school_id=eq." + school.schoolId); }
    // The school's one family stored, the child not linked: the Families list
    // reads it, then the child's tab opened anew links the child to it.
    void linkedByTheTabOpenedAnewAfterTheListReadIt(const QString &childId)
    {
        auto *list = open("/families", "familiesScreen");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            const auto state = scope.container().read(families::familiesProvider);
            return state.hasValue() && !state.isLoading() && state.value().size() == 1;
        }));

        openTab(childId);
        ASSERT_TRUE(waitUntil([&] { return visible("familyTabCreate"); }));
        click("familyTabCreate");
        EXPECT_TRUE(waitForMessage("Created \"Test Family\" and linked Mia"));
        EXPECT_EQ(families(), 1);
        const QJsonArray stored = serviceSelect("families?select=id&school_id=eq." + school.schoolId);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(childRow(childId).value("family_id").toString(), stored.at(0)["id"].toString());
    }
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
        // The parents arrive on their own read: wait for either answer, then check which.
        ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabConnector") || f.visible("familyTabNoParents"); }));
        EXPECT_EQ(f.visible("familyTabConnector"), c.parents > 0);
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

// Every role that may open the child sees who its parents are, on the tab and
// on the family page it links to.
TEST(FamilyTab, StaffOfTheChildsClassSeeItsParents)
{
    const struct {
        const char *role;
        bool classBound;
    } cases[] = {{"teacher", true}, {"temp_teacher", true}, {"headmaster", false}};
    for (const auto &c : cases) {
        TabFixture f(c.role, c.classBound);
        const QString familyId = f.family("Botha Family");
        const QString childId = f.child(familyId, "Mia");
        const QString parentId = f.parent(familyId, "Anna Botha");
        f.openTab(childId);
        EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabParent_" + parentId); })) << c.role;
        EXPECT_FALSE(f.visible("familyTabNoParents")) << c.role;
        f.click("familyTabViewFamily");
        ASSERT_TRUE(f.waitFor("/families/" + familyId)) << c.role;
        EXPECT_TRUE(waitUntil([&] { return f.visible("familyParent_" + parentId); })) << c.role;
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
    // Told, as every form tells of a failed save.
    EXPECT_TRUE(f.waitForMessage("Error: "));
    EXPECT_TRUE(f.childRow(childId).value("family_id").isNull());

    f.click("familyTabCreate");
    EXPECT_TRUE(f.waitForMessage("Created \"Test Family\" and linked Mia"));
    EXPECT_EQ(f.families(), 1);
    const QString familyId = f.childRow(childId).value("family_id").toString();
    EXPECT_FALSE(familyId.isEmpty());
    // The profile reloads the child and the tab turns into the tree.
    EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabChild_" + childId); }));
}

// The family stored, its link failed, the Families list read it: the child's
// tab opened anew links that family instead of leaving it empty beside a second.
TEST(FamilyTab, AFamilyWhoseLinkFailedIsLinkedByTheTabOpenedAnewAfterTheListReadIt)
{
    TabFixture f;
    const QString childId = f.child(std::nullopt, "Mia");
    f.openTab(childId);
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabCreate"); }));
    f.failNext("PATCH", "children");
    f.click("familyTabCreate");
    ASSERT_TRUE(waitUntil([&] { return f.failuresLeft() == 0 && f.families() == 1; }));
    ASSERT_TRUE(f.childRow(childId).value("family_id").isNull());

    f.linkedByTheTabOpenedAnewAfterTheListReadIt(childId);
}

// The family's own answer lost at a gateway and its read-back failing too,
// then the Families list read it: the child's tab opened anew links that
// family instead of leaving it empty beside a second.
TEST(FamilyTab, AFamilyWhoseAnswerWasLostIsLinkedByTheTabOpenedAnewAfterTheListReadIt)
{
    TabFixture f;
    const QString childId = f.child(std::nullopt, "Mia");
    f.openTab(childId);
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyTabCreate"); }));
    auto lost = std::make_shared<bool>(false);
    auto readBackRefused = std::make_shared<bool>(false);
    f.transport->rewrite = [lost](const platform::backend::HttpRequest &request,
                                  platform::backend::HttpResponse &response) {
        if (!*lost && RewritingTransport::isTable(request, "POST", "families")) {
            *lost = true;
            response = RewritingTransport::jsonResponse(504, "<html>Gateway timeout</html>");
        }
    };
    f.transport->answer =
        [lost, readBackRefused](
            const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (!*lost || *readBackRefused || !RewritingTransport::isTable(request, "GET", "families") ||
            !request.url.query().contains("id=eq."))
            return std::nullopt;
        *readBackRefused = true;
        return RewritingTransport::jsonResponse(503, R"({"message":"unavailable"})");
    };
    f.click("familyTabCreate");
    ASSERT_TRUE(waitUntil([&] { return *readBackRefused && f.transport->inFlight() == 0; }));
    ASSERT_EQ(f.families(), 1);
    ASSERT_TRUE(f.childRow(childId).value("family_id").isNull());

    f.linkedByTheTabOpenedAnewAfterTheListReadIt(childId);
}

TEST(FamilyTab, TheLinkSheetOffersTheLoadedFamilies)
{
    TabFixture f;
    const QString familyId = f.family("Botha Family");
    f.child(familyId, "Sib");
    const QString childId = f.child(std::nullopt, "Mia");
    f.openLinkSheet(childId);
    ASSERT_TRUE(f.waitForModal("familyPick_" + familyId));
    f.clickInModal("familyPick_" + familyId);
    EXPECT_TRUE(waitUntil([&] { return f.inModal("familyPick_" + familyId) == nullptr; }));
    EXPECT_EQ(f.childRow(childId).value("family_id").toString(), familyId);
    EXPECT_TRUE(waitUntil([&] { return f.visible("familyTabChild_" + childId); }));
}

// More families than the window holds: the sheet scrolls, so the last one can
// be chosen too.
TEST(FamilyTab, TheLinkSheetScrollsToTheFamiliesBelowTheWindow)
{
    TabFixture f;
    for (int i = 0; i < 20; ++i)
        f.family(QStringLiteral("Family %1").arg(i, 2, 10, QChar(u'0')));
    const QString childId = f.child(std::nullopt, "Mia");
    f.openLinkSheet(childId);
    ASSERT_TRUE(waitUntil([&] { return f.top() && f.top()->findChildren<QPushButton *>(kPickRow).size() == 20; }));
    QList<QPushButton *> rows = f.top()->findChildren<QPushButton *>(kPickRow);
    std::sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(f.top(), QPoint()).y() < b->mapTo(f.top(), QPoint()).y();
    });
    QPushButton *lowest = rows.last();
    const auto inView = [](QWidget *widget) { return !widget->visibleRegion().isEmpty(); };
    ASSERT_TRUE(inView(rows.first()));
    ASSERT_FALSE(inView(lowest));
    // Turned over the list: what a row passes on reaches the viewport of the
    // area the rows are in, when they are in one.
    QWidget *under = rows.first()->parentWidget();
    for (QWidget *up = under; up; up = up->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            under = area->viewport();
            break;
        }
    for (int notch = 0; notch < 60 && !inView(lowest); ++notch) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(under, &wheel);
    }
    ASSERT_TRUE(inView(lowest));
    const QString familyId = lowest->objectName().mid(QStringLiteral("familyPick_").size());
    QTest::mouseClick(lowest, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return f.childRow(childId).value("family_id").toString() == familyId; }));
}
