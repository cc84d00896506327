// The family page's sheets on the stand-in: editing the family, adding and
// editing parents, and linking a child.
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/labeled_field.h"
#include "app/features/families/family_detail_screen.h"
#include "app/features/families/link_child_sheet.h"
#include "app/features/families/parent_sheet.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/search_field.h"
#include "tests/app/features/families/family_fixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using families::LinkChildSheet;
using families::ParentSheet;

namespace {

// Checks the family page's sheets in two ways: name splitting, the edit row and the search filter
// are called directly, while the other tests drive the page's widgets and read the stored rows
// back. SheetFixture stores one family before a page opens. A page test adds the rows it wants
// shown, calls openPage, opens a sheet, submits and polls with waitUntil, because saves and
// reloads finish later than the click that starts them.
struct SheetFixture : FamilyFixture {
    QString familyId;
    explicit SheetFixture(const QString &role = QStringLiteral("admin")) : FamilyFixture(role)
    {
        // The notes give the edit test something to clear: without them, a null after saving would
        // prove nothing.
        familyId = family("Botha Family", {{"notes", "Old notes"}});
    }
    void openPage()
    {
        open("/families/" + familyId, "familyDetailScreen");
        // Opening the route is not enough, since the header and the button must both exist before
        // a test clicks anything.
        ASSERT_TRUE(waitUntil([&] { return find("familyHeader") && find("familyAddParent"); }));
    }
    QJsonArray parents() const { return serviceSelect("parent_records?select=*&family_id=eq." + familyId); }
};

} // namespace

TEST(ParentSheet, SplitsTheNameAtEveryBlank)
{
    // Only the first blank is used up. "A B C" gives "A" and "B C", and the second blank of "A  B"
    // stays in front of the last name, so joining the halves with one blank rebuilds such a name
    // unchanged.
    const struct {
        const char *full;
        const char *first;
        const char *last;
    } cases[] = {{"A", "A", ""}, {"A B C", "A", "B C"}, {"A  B", "A", " B"}};
    for (const auto &c : cases) {
        const auto [first, last] = ParentSheet::splitName(c.full);
        EXPECT_EQ(first, c.first) << c.full;
        EXPECT_EQ(last, c.last) << c.full;
    }
}

TEST(ParentSheet, AnEditLeavesALinkedParentsAddressAlone)
{
    ParentRecord::Fields linked;
    linked.id = "p";
    linked.userId = "u";
    ParentRecord::Fields plain;
    plain.id = "q";
    // A parent with a user id gets no email key at all, even though a new address is passed in, so
    // the write cannot touch the stored one.
    const QJsonObject linkedRow = ParentSheet::editRow(ParentRecord(linked), " Anna ", "Botha ", "new@x.test", " ",
                                                       "mother", true);
    EXPECT_FALSE(linkedRow.contains("email"));
    EXPECT_EQ(linkedRow.value("full_name").toString(), "Anna Botha");
    // An absent key reads as undefined, for which isNull is false, so this also proves that the
    // blank phone is sent as an explicit null.
    EXPECT_TRUE(linkedRow.value("phone").isNull());
    const QJsonObject plainRow = ParentSheet::editRow(ParentRecord(plain), "Piet", "Botha", "  ", "082", "father",
                                                      false);
    // Without a user id the blank address must be in the row as null, because a key left out would
    // keep the old address.
    EXPECT_TRUE(plainRow.contains("email"));
    EXPECT_TRUE(plainRow.value("email").isNull());
    EXPECT_EQ(plainRow.value("relationship").toString(), "father");
}

TEST(ParentSheet, AddsAPrimaryBillingContactWithBlanksStoredAsNull)
{
    SheetFixture f;
    f.openPage();
    f.click("familyAddParent");
    ASSERT_TRUE(f.waitForModal("parentFirstName"));
    // Both names are still empty here, so the submit is refused and the same open sheet is filled
    // in next.
    f.clickInModal("parentSubmit");
    EXPECT_EQ(f.inModal<LabeledField>("parentLastNameField")->error(), "Required");
    f.inModal<QLineEdit>("parentFirstName")->setText(" Thandi ");
    f.inModal<QLineEdit>("parentLastName")->setText("Botha");
    f.inModal<QLineEdit>("parentEmail")->setText("   ");
    f.inModal<QLineEdit>("parentPhone")->setText("");
    QTest::mouseClick(f.inModal<platform::ui::ChoiceChips>("parentRelationship")->chip("grandparent"), Qt::LeftButton);
    f.clickInModal("parentSubmit");
    ASSERT_TRUE(waitUntil([&] { return f.parents().size() == 1; }));
    const QJsonObject row = f.parents().at(0).toObject();
    EXPECT_EQ(row.value("full_name").toString(), "Thandi Botha");
    EXPECT_TRUE(row.value("email").isNull());
    EXPECT_TRUE(row.value("phone").isNull());
    EXPECT_EQ(row.value("relationship").toString(), "grandparent");
    // The test never sets either contact flag, so both values come from the sheet itself.
    EXPECT_TRUE(row.value("is_primary_contact").toBool());
    EXPECT_TRUE(row.value("is_billing_contact").toBool());
    EXPECT_TRUE(waitUntil([&] { return f.find("familyParent_" + row.value("id").toString()) != nullptr; }));
}

TEST(ParentSheet, EditsKeepALinkedAddressAndClearAnUnlinkedOne)
{
    SheetFixture f;
    const TestUser account = signUpUser("parent");
    const QString linked = f.parent(f.familyId, "Anna Botha",
                                    {{"user_id", account.id}, {"email", "anna@x.test"}, {"relationship", "mother"}});
    const QString plain = f.parent(f.familyId, "Piet Van Wyk", {{"email", "piet@x.test"}, {"relationship", "father"}});
    f.openPage();
    ASSERT_TRUE(waitUntil([&] { return f.find("familyParent_" + linked) && f.find("familyParent_" + plain); }));
    // The field is disabled for the linked parent, yet setText still works on a disabled widget.
    // Both submits therefore carry an empty address, and only the unlinked parent may lose the
    // stored one.
    for (const QString &id : {linked, plain}) {
        QTest::mouseClick(f.get("familyParent_" + id)->findChild<QToolButton *>("familyParentEdit"), Qt::LeftButton);
        ASSERT_TRUE(f.waitForModal("parentEmail"));
        EXPECT_EQ(f.inModal<QLineEdit>("parentEmail")->isEnabled(), id == plain);
        f.inModal<QLineEdit>("parentEmail")->setText("");
        f.clickInModal("parentSubmit");
        // The sheet must be gone before the next round, or waitForModal could find the first
        // parent's field again.
        ASSERT_TRUE(waitUntil([&] { return f.inModal("parentEmail") == nullptr; }));
    }
    EXPECT_EQ(f.row("parent_records", linked).value("email").toString(), "anna@x.test");
    EXPECT_TRUE(f.row("parent_records", plain).value("email").isNull());
    // Unchanged names and relationships are written back as they were.
    EXPECT_EQ(f.row("parent_records", plain).value("full_name").toString(), "Piet Van Wyk");
    EXPECT_EQ(f.row("parent_records", plain).value("relationship").toString(), "father");
}

TEST(EditFamilySheet, StoresTheTrimmedNameAndBlankNotesAsNull)
{
    SheetFixture f;
    f.openPage();
    f.click("familyDetailEdit");
    ASSERT_TRUE(f.waitForModal("editFamilyName"));
    f.inModal<QLineEdit>("editFamilyName")->setText("  Botha-Smit Family ");
    f.inModal<QPlainTextEdit>("editFamilyNotes")->setPlainText("  ");
    f.clickInModal("editFamilySave");
    // The closed sheet marks the end of the save, so the row is read only after it.
    ASSERT_TRUE(waitUntil([&] { return f.inModal("editFamilyName") == nullptr; }));
    const QJsonObject row = f.row("families", f.familyId);
    EXPECT_EQ(row.value("display_name").toString(), "Botha-Smit Family");
    EXPECT_TRUE(row.value("notes").isNull());
    EXPECT_TRUE(waitUntil([&] { return !f.find("familyNotes"); }));
}

TEST(LinkChildSheet, OffersActiveUnlinkedChildrenOfTheSchoolZFirst)
{
    SheetFixture f;
    // Stored as Amy, Zoe, Mia so that the expected Zoe, Mia, Amy matches neither the insertion
    // order nor its reverse. The other three children each break one condition: inactive, already
    // in a family, or in another school.
    f.child(std::nullopt, "Amy");
    f.child(std::nullopt, "Zoe");
    f.child(std::nullopt, "Mia");
    f.child(std::nullopt, "Old", false);
    f.child(f.familyId, "Linked");
    const StaffSchool other = freshStaffSchool("admin");
    addChild(other.schoolId, other.classId, std::nullopt, "Stranger", "2021-01-01");

    const QList<Child> candidates = runTask(LinkChildSheet::candidates(&f.scope.container(), f.school.schoolId));
    QStringList names;
    for (const Child &child : candidates)
        names << child.firstName();
    EXPECT_EQ(names, QStringList({"Zoe", "Mia", "Amy"}));

    // Matching ignores case and runs over the first and last name joined by a blank, which is how
    // "a t" finds only Mia Test. The matches keep the order of the candidates.
    const struct {
        const char *query;
        QStringList names;
    } filters[] = {{"mia", {"Mia"}}, {"a t", {"Mia"}}, {"test", {"Zoe", "Mia", "Amy"}}, {"qq", {}}};
    for (const auto &c : filters) {
        QStringList kept;
        for (const Child &child : LinkChildSheet::filter(candidates, c.query))
            kept << child.firstName();
        EXPECT_EQ(kept, c.names) << c.query;
    }
}

TEST(LinkChildSheet, TappingAChildLinksItAndAFailureKeepsTheSheet)
{
    SheetFixture f;
    const QString childId = f.child(std::nullopt, "Zoe");
    f.openPage();
    f.click("familyLinkChild");
    ASSERT_TRUE(f.waitForModal("linkCandidate_" + childId));
    // Only the next PATCH on children fails, so the second tap on the same candidate goes through
    // without reopening the sheet.
    f.failNext("PATCH", "children");
    f.clickInModal("linkCandidate_" + childId);
    EXPECT_TRUE(f.waitForMessage("Error: "));
    ASSERT_NE(f.inModal("linkCandidate_" + childId), nullptr);
    EXPECT_TRUE(f.childRow(childId).value("family_id").isNull());

    f.clickInModal("linkCandidate_" + childId);
    ASSERT_TRUE(waitUntil([&] { return f.inModal("linkCandidate_" + childId) == nullptr; }));
    EXPECT_EQ(f.childRow(childId).value("family_id").toString(), f.familyId);
    EXPECT_TRUE(waitUntil([&] { return f.find("familyChild_" + childId) != nullptr; }));
}

TEST(LinkChildSheet, SaysSoWhenEveryChildHasAFamily)
{
    SheetFixture f;
    // The only child stored already has a family, which leaves the sheet no candidates.
    f.child(f.familyId, "Linked");
    f.openPage();
    f.click("familyLinkChild");
    ASSERT_TRUE(f.waitForModal("linkChildMessage"));
    // The label can exist before it holds its final text, so the text is polled too.
    EXPECT_TRUE(waitUntil([&] {
        return f.inModal<QLabel>("linkChildMessage")->text() == "All children are already linked to a family.";
    }));
    EXPECT_FALSE(f.inModal("linkChildSearch")->isVisible());
}
