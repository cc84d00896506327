// The children admin list: the filter, and the list on the stand-in.
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/person_row_tile.h"
#include "app/features/children/manage_children_screen.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/search_field.h"
#include "shared/zumbel_empty_state.h"
#include "tests/app/features/children/school_screen_fixture.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Tests the children admin list in two ways. The filter is called directly on children made in
// memory, which makes name matching, class choice and sorting easy to compare as lists of ids. The
// page is then run on stored children, with typing in the search field and clicks on the class
// chips, and its count line and filter are read after each step. The steps on the page build on
// one another, so their order matters.
Child child(const char *id, const char *first, const char *last, std::optional<QString> classId)
{
    return Child({.id = id, .classId = std::move(classId), .firstName = first, .lastName = last});
}

// Keeps the order of the list, so one comparison checks both which children are left and how they
// are sorted.
QStringList ids(const QList<Child> &children)
{
    QStringList out;
    for (const Child &c : children)
        out << c.id();
    return out;
}

} // namespace

TEST(ManageChildrenScreen, FiltersByNameAndClassAndSortsByFirstName)
{
    // "bob" is in lower case, so a sort that minded case would put him after Zoe. Hannah and Mann
    // carry "ann" in the last name only, and Bob has no class at all.
    const QList<Child> all = {
        child("1", "Zoe", "Hannah", "owls"),     child("2", "Annie", "Botha", "frogs"),
        child("3", "bob", "Mann", std::nullopt), child("4", "Carl", "Smit", "owls"),
        child("5", "Joann", "Nel", "gone"), // a class no longer active
    };
    struct Case {
        const char *what;
        QString query;
        std::optional<QString> classFilter;
        QStringList want;
    };
    // For "ann" the matches are Annie, bob Mann, Joann and Zoe Hannah, in that order, so 2, 3, 5,
    // 1. "ie b" fits only "Annie Botha", across the blank between the names. The blank in " ann"
    // counts as typed, and no last name starts with Ann, so nothing is left.
    const Case cases[] = {
        {"no filter: by lower-cased first name", "", std::nullopt, {"2", "3", "4", "5", "1"}},
        {"\"ann\" in any name, any case", "ann", std::nullopt, {"2", "3", "5", "1"}},
        {"upper-case query", "ANN", std::nullopt, {"2", "3", "5", "1"}},
        {"across the blank of the full name", "ie b", std::nullopt, {"2"}},
        {"untrimmed query", " ann", std::nullopt, {}},
        {"class filter", "", QStringLiteral("owls"), {"4", "1"}},
        {"class filter and query", "ann", QStringLiteral("owls"), {"1"}},
        {"the deactivated class still filters", "", QStringLiteral("gone"), {"5"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(ManageChildrenScreen::filterChildren(all, c.query, c.classFilter)), c.want) << c.what;
}

TEST(ManageChildrenScreen, SearchChipsCountAndEmptyStates)
{
    SchoolScreenFixture f;
    const QString owls = createClass(f.school.schoolId, "Owls");
    addChild(f.school.schoolId, f.school.classId, std::nullopt, "Anna", "2021-04-01");
    addChild(f.school.schoolId, owls, std::nullopt, "Ben", "2021-04-01");
    const QString gone = addChild(f.school.schoolId, owls, std::nullopt, "Cleo", "2021-04-01");
    // The class is switched off only after Ben and Cleo have joined it. Their rows still name it,
    // but it is no longer an active class.
    serviceRequest("PATCH", "/rest/v1/classes?id=eq." + owls, R"({"is_active":false})",
                   {{"Content-Type", "application/json"}});
    auto *screen = f.open<ManageChildrenScreen>("/admin/children", "manageChildrenScreen");
    // All three are listed, so children of an inactive class are not dropped from the unfiltered
    // list.
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->keys().size() == 3; }));
    EXPECT_EQ(f.shown("manageChildrenCount"), "3 children");
    // A child of a class that is not active shows no class name.
    auto *cleo = static_cast<PersonRowTile *>(screen->rows()->row(gone));
    EXPECT_FALSE(cleo->subtitleLabel()->text().contains(" · "));

    QTest::keyClicks(screen->searchField(), "ann");
    EXPECT_EQ(f.shown("manageChildrenCount"), "1 child");
    // Typing adds to what is already there, so the field now holds "annzz", which fits nobody.
    QTest::keyClicks(screen->searchField(), "zz");
    ASSERT_TRUE(waitUntil([&] { return f.shown("manageChildrenCount") == "0 children"; }));
    auto *empty = f.get<ZumbelEmptyState>("manageChildrenEmpty");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->titleLabel()->text(), "No children found");
    // The search must go before the chips are tried, since it would still apply along with the
    // class and keep the list empty.
    screen->searchField()->clear();

    auto *chips = f.get<platform::ui::ChoiceChips>("manageChildrenChips");
    // The chips are found by class id and appear once the classes have loaded.
    ASSERT_TRUE(waitUntil([&] { return chips->chip(f.school.classId) != nullptr; }));
    QTest::mouseClick(chips->chip(f.school.classId), Qt::LeftButton);
    EXPECT_EQ(screen->classFilter(), std::optional<QString>(f.school.classId));
    // Tapping it again keeps the filter; only "All Classes" removes it.
    QTest::mouseClick(chips->chip(f.school.classId), Qt::LeftButton);
    EXPECT_EQ(screen->classFilter(), std::optional<QString>(f.school.classId));
    // Anna is the only child in this class; Ben and Cleo are in the other one.
    EXPECT_EQ(f.shown("manageChildrenCount"), "1 child");
    // The first chip stands for all classes and clears the filter to no value, which brings the
    // three children back.
    QTest::mouseClick(chips->chips().first(), Qt::LeftButton);
    EXPECT_EQ(screen->classFilter(), std::nullopt);
    EXPECT_EQ(f.shown("manageChildrenCount"), "3 children");

    f.click("manageChildrenAdd");
    EXPECT_TRUE(f.waitFor("/add-child"));
}
