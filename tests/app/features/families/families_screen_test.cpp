// The families list and its create sheet on the stand-in, and the families
// providers' reloads.
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/labeled_field.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/families/families_screen.h"
#include "platform/ui/search_field.h"
#include "shared/zumbel_empty_state.h"
#include "tests/app/features/families/family_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using families::FamiliesScreen;

namespace {

// Checks the families list by inserting rows, opening the page on its route and reading the
// results from the widgets and from the stored rows. Families have to be inserted before
// openList(), which waits for an exact number of cards. The create sheet is taken through a
// refused, a failed and a successful submit in one run, so each step starts from what the one
// before left. The last test opens no page and watches the provider directly.
struct ListFixture : FamilyFixture {
    using FamilyFixture::FamilyFixture;
    // Null until openList() has run.
    FamiliesScreen *screen = nullptr;

    // The ASSERTs leave only this function, not the calling test. An expected 0 can match before
    // the list has loaded, so the role test also waits for the empty state.
    void openList(int expected)
    {
        screen = open<FamiliesScreen>("/families", "familiesScreen");
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->cards()->keys().size() == expected; }))
            << screen->cards()->keys().size();
    }
    // A missing widget counts as not visible. Visibility is judged relative to the window, so it
    // does not depend on the window itself being shown.
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
};

} // namespace

TEST(FamiliesScreen, CreatingIsForSuperAdministratorsAndAdministratorsOnly)
{
    const struct {
        const char *role;
        bool creates;
    } cases[] = {{"super_admin", true}, {"admin", true}, {"headmaster", false}};
    for (const auto &c : cases) {
        ListFixture f(c.role);
        f.openList(0);
        ASSERT_TRUE(waitUntil([&] { return f.visible("familiesEmpty"); })) << c.role;
        EXPECT_EQ(f.visible("familiesAdd"), c.creates) << c.role;
        auto *empty = f.get("familiesEmpty");
        // findChildren() returns hidden buttons too, so each one's visibility is checked before it
        // counts as an offered action.
        auto buttons = empty->findChildren<QPushButton *>();
        const bool action = std::any_of(buttons.begin(), buttons.end(),
                                        [&](QPushButton *b) { return b->isVisibleTo(&f.window); });
        EXPECT_EQ(action, c.creates) << c.role;
    }
}

TEST(FamiliesScreen, SearchesLowerCasedAndUntrimmed)
{
    ListFixture f;
    const QString oneChild = f.family("Van Wyk Family");
    f.child(oneChild, "Lia");
    f.family("Dlamini Family", {{"debtor_code", "1002"}});
    f.openList(2);
    // Listed as the provider orders them: by name, descending.
    EXPECT_EQ(f.screen->cards()->keys().first(), oneChild);
    EXPECT_EQ(f.get("familyCard_" + oneChild)->findChild<QLabel *>("familyCardCounts")->text(), "1 child · 0 parents");
    EXPECT_EQ(f.get("familyCard_" + oneChild)->findChild<QLabel *>("familyCardDebtor")->text(),
              "#" + f.row("families", oneChild).value("debtor_code").toString());

    // The query is lower-cased but keeps its spaces: "dlamini " matches because a space follows
    // the surname, while " dlamini" finds nothing since the name begins there. The last query must
    // match nothing, as the checks after the loop read the empty state it leaves.
    const struct {
        const char *query;
        int matches;
    } cases[] = {{"WYK", 1}, {"van ", 1}, {"dlamini ", 1}, {" dlamini", 0}, {"family", 2}, {"zzz", 0}};
    for (const auto &c : cases) {
        // No wait follows, so the filter has to apply as soon as the text changes.
        f.screen->search()->setText(c.query);
        EXPECT_EQ(f.screen->cards()->keys().size(), c.matches) << c.query;
    }
    EXPECT_TRUE(f.visible("familiesEmpty"));
    EXPECT_EQ(f.get<ZumbelEmptyState>("familiesEmpty")->titleLabel()->text(), "No families match your search");
}

TEST(FamiliesScreen, CreatesATrimmedFamilyAndOpensIt)
{
    ListFixture f;
    f.openList(0);
    f.click("familiesAdd");
    ASSERT_TRUE(f.waitForModal("createFamilySurname"));
    // Submitted while still empty: the sheet stays open and names the problem at the field.
    f.clickInModal("createFamilySubmit");
    EXPECT_EQ(f.inModal<LabeledField>("createFamilySurnameField")->error(), "Enter the family surname");
    f.inModal<QLineEdit>("createFamilySurname")->setText("  Nkosi  ");
    f.inModal<QPlainTextEdit>("createFamilyNotes")->setPlainText("   ");

    // A failure keeps the sheet and its input.
    f.failNext("POST", "families");
    f.clickInModal("createFamilySubmit");
    EXPECT_TRUE(f.waitForMessage("Error: "));
    ASSERT_NE(f.inModal<QLineEdit>("createFamilySurname"), nullptr);
    EXPECT_EQ(f.inModal<QLineEdit>("createFamilySurname")->text(), "  Nkosi  ");

    f.clickInModal("createFamilySubmit");
    ASSERT_TRUE(waitUntil([&] { return f.router->location().startsWith("/families/"); }));
    const QString id = f.router->location().mid(QStringLiteral("/families/").size());
    const QJsonObject row = f.row("families", id);
    // The surname is trimmed and " Family" added; notes of blanks alone are stored as null.
    EXPECT_EQ(row.value("display_name").toString(), "Nkosi Family");
    EXPECT_TRUE(row.value("notes").isNull());
    // Exactly one row, so the failed attempt left nothing behind.
    EXPECT_EQ(f.count("families?select=id&school_id=eq." + f.school.schoolId), 1);
}

TEST(FamiliesProviders, OneListThatTheRepositoryWritesReload)
{
    ListFixture f;
    f.family("Early Family");
    auto &container = f.scope.container();
    // Kept until the end of the test so that the provider has a listener while the write happens.
    auto held = container.listen(billing::familiesProvider, [](const auto *, const auto &) {});
    ASSERT_EQ(runTask(container.future(billing::familiesProvider)).size(), 1);
    // Written through the repository, with nobody invalidating anything.
    runTask(container.read(billingRepositoryProvider)->createFamily("Late Family", f.school.schoolId));
    EXPECT_EQ(runTask(container.future(billing::familiesProvider)).size(), 2);
}
