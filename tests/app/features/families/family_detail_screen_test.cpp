// The family page on the stand-in: what each role sees, removing parents,
// unlinking children, and the codes card.
#include "app/features/families/families_providers.h"
#include "app/features/families/family_detail_screen.h"
#include "platform/ui/text_prompt_dialog.h"
#include "tests/app/features/families/family_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using families::FamilyDetailScreen;

namespace {

struct PageFixture : FamilyFixture {
    QString familyId;
    QString childId;
    // This parent has a user account and a guardian link to the child; plainParent has neither.
    QString linkedParent;
    QString plainParent;
    TestUser parentUser;

    // The order matters: the child needs the family's id, and the guardian link needs both the
    // child and the signed-up user.
    explicit PageFixture(const QString &role = QStringLiteral("admin")) : FamilyFixture(role)
    {
        familyId = family("Botha Family", {{"notes", "Contact mom only"}, {"debtor_code", "1001"}});
        childId = child(familyId, "Mia");
        serviceInsert("child_allergies", {{"child_id", childId}, {"allergen", "Peanuts"}, {"severity", "severe"}});
        parentUser = signUpUser("parent");
        linkedParent = parent(familyId, "Anna Botha",
                              {{"user_id", parentUser.id}, {"relationship", "mother"}, {"is_primary_contact", true}});
        plainParent = parent(familyId, "Piet Botha", {{"relationship", "father"}});
        serviceInsert("child_guardian_links", {{"child_id", childId}, {"user_id", parentUser.id}});
        // Three lines of 250 each, of which only the pending and the partial one are still owed.
        lines(childId, {"pending", "partial", "paid"}, 250);
    }

    // Waits for content only for the seeded family; for another id the caller has to wait itself.
    // The empty chip is accepted in place of a parent tile, since a teacher cannot read the
    // parents.
    FamilyDetailScreen *openPage(const QString &id)
    {
        auto *page = open<FamilyDetailScreen>("/families/" + id, "familyDetailScreen");
        if (id == familyId) {
            EXPECT_TRUE(waitUntil([&] {
                return find("familyChild_" + childId) &&
                    (find("familyParent_" + plainParent) || find("familyEmptyChip"));
            }));
        }
        return page;
    }
    bool visible(const QString &name) const
    {
        auto *widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    // Counted in the stored rows, so it shows what was really deleted, whatever the page displays.
    int links() const { return count("child_guardian_links?select=id&child_id=eq." + childId); }
    // Accepts the confirmation dialog. A failed wait leaves only this helper, and the test goes
    // on.
    void confirm()
    {
        ASSERT_TRUE(waitForModal("confirmAccept"));
        clickInModal("confirmAccept");
    }
};

} // namespace

TEST(FamilyDetailScreen, ShowsTheFamilyWithItsBalanceAlertAndInvoices)
{
    PageFixture f;
    f.openPage(f.familyId);
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyHeader") && f.visible("familyOutstanding"); }));
    EXPECT_EQ(f.shown("familyHeaderCounts"), "1 child · 2 parents");
    EXPECT_EQ(f.shown("debtorCodeText"), "1001");
    EXPECT_TRUE(f.visible("familyNotes"));
    // Pending and partial lines count in full; the paid one not at all.
    EXPECT_EQ(f.shown("familyOutstandingAmount"), "R500,00");
    EXPECT_EQ(f.shown("familyPaidCount"), "1 paid invoice");
    // Set by the severe allergy that the fixture gives the child.
    EXPECT_TRUE(f.get("familyMedicalSummary")->property("alert").toBool());
    // Looked up inside one tile, because both parents' notes share the same object name.
    EXPECT_EQ(f.get("familyParent_" + f.linkedParent)->findChild<QLabel *>("familyParentAppNote")->text(),
              "App linked");
    EXPECT_EQ(f.get("familyParent_" + f.plainParent)->findChild<QLabel *>("familyParentAppNote")->text(),
              "Not yet linked to app");
}

TEST(FamilyDetailScreen, OnlySuperAdministratorsAndAdministratorsEdit)
{
    // A teacher may not read families or parents: only the title and the children show.
    const struct {
        const char *role;
        bool edits;
        bool readsFamily;
    } cases[] = {
        {"super_admin", true, true}, {"admin", true, true}, {"headmaster", false, true}, {"teacher", false, false}};
    for (const auto &c : cases) {
        PageFixture f(c.role);
        f.openPage(f.familyId);
        ASSERT_TRUE(waitUntil([&] { return f.find("familyChild_" + f.childId); })) << c.role;
        // Both providers must have finished before anything is expected to be absent; otherwise
        // the teacher's checks would pass merely because the page was still loading.
        f.settle(families::familiesProvider);
        f.settle(families::familyParentsProvider(f.familyId));
        if (c.readsFamily)
            EXPECT_TRUE(waitUntil([&] { return f.visible("familyHeader"); })) << c.role;
        else
            EXPECT_FALSE(f.visible("familyHeader")) << c.role;
        EXPECT_EQ(f.visible("familyDetailEdit"), c.edits) << c.role;
        EXPECT_EQ(f.visible("familyLinkChild"), c.edits) << c.role;
        EXPECT_EQ(f.visible("familyAddParent"), c.edits) << c.role;
        EXPECT_EQ(f.visible("familyChildUnlink"), c.edits) << c.role;
        EXPECT_EQ(f.visible("familyParentRemove"), c.edits) << c.role;
        // Every role still opens the child's profile.
        f.click("familyChild_" + f.childId);
        EXPECT_TRUE(f.waitFor("/child/" + f.childId)) << c.role;
    }
}

TEST(FamilyDetailScreen, AnUnknownFamilyShowsOnlyItsTitle)
{
    PageFixture f;
    // An id that no family has, so the page finds nothing to show.
    f.openPage("00000000-0000-0000-0000-000000000000");
    ASSERT_TRUE(waitUntil([&] { return f.visible("familyDetailScreen"); }));
    // The empty chip marks the end of loading; without this wait the checks for missing parts
    // could pass too early.
    EXPECT_TRUE(waitUntil([&] { return f.find("familyEmptyChip") != nullptr; }));
    EXPECT_FALSE(f.visible("familyHeader"));
    EXPECT_FALSE(f.visible("familyCodesCard"));
    EXPECT_FALSE(f.visible("familyDetailEdit"));
}

TEST(FamilyDetailScreen, RemovingAParentWithAnAccountDropsItsGuardianLinks)
{
    PageFixture f;
    f.openPage(f.familyId);
    auto *tile = f.get("familyParent_" + f.linkedParent);
    // The remove button has the same name in every parent tile, so it is searched for within this
    // one.
    QTest::mouseClick(tile->findChild<QToolButton *>("familyParentRemove"), Qt::LeftButton);
    ASSERT_TRUE(f.waitForModal("dialogMessage"));
    // The extra paragraph warns about the guardian links, which go together with this parent's
    // account access.
    EXPECT_TRUE(f.inModal<QLabel>("dialogMessage")->text().contains("\n\nThis will also revoke"));
    f.confirm();
    EXPECT_TRUE(waitUntil([&] { return !f.find("familyParent_" + f.linkedParent); }));
    EXPECT_EQ(f.count("parent_records?select=id&id=eq." + f.linkedParent), 0);
    // The fixture made one link, so 0 means that removing the parent also deleted it.
    EXPECT_EQ(f.links(), 0);
    EXPECT_TRUE(waitUntil([&] { return f.shown("familyHeaderCounts") == "1 child · 1 parent"; }));
}

TEST(FamilyDetailScreen, UnlinkingAChildNeverLeavesItOutsideTheFamilyWithItsLinks)
{
    // Unlinking takes two writes, and each is made to fail once, so both half-way states are
    // covered.
    const struct {
        const char *method;
        const char *table;
    } failing[] = {{"DELETE", "child_guardian_links"}, {"PATCH", "children"}};
    for (const auto &c : failing) {
        PageFixture f;
        f.openPage(f.familyId);
        // Fails one request only, so the second attempt below runs without interference.
        f.failNext(c.method, c.table);
        QTest::mouseClick(f.get("familyChild_" + f.childId)->findChild<QToolButton *>("familyChildUnlink"),
                          Qt::LeftButton);
        f.confirm();
        EXPECT_TRUE(f.waitForMessage("Error: ")) << c.table;
        // Still in the family; at worst its links are already gone.
        EXPECT_EQ(f.childRow(f.childId).value("family_id").toString(), f.familyId) << c.table;
        // The page reloads after the failure; the child shows again once it has.
        EXPECT_TRUE(waitUntil([&] { return f.visible("familyChild_" + f.childId); })) << c.table;

        // The retry has to work from either state, also when the first attempt already deleted the
        // links.
        QTest::mouseClick(f.get("familyChild_" + f.childId)->findChild<QToolButton *>("familyChildUnlink"),
                          Qt::LeftButton);
        f.confirm();
        EXPECT_TRUE(waitUntil([&] { return !f.visible("familyChild_" + f.childId); })) << c.table;
        // isNull() is true only for a stored null, not for a missing field, so the row itself must
        // still exist.
        EXPECT_TRUE(waitUntil([&] { return f.childRow(f.childId).value("family_id").isNull(); })) << c.table;
        // A null reads as an empty string, so a failure here prints the family id that was left.
        EXPECT_EQ(f.childRow(f.childId).value("family_id").toString(), "") << c.table;
        EXPECT_EQ(f.links(), 0) << c.table;
    }
}

TEST(FamilyDetailScreen, RegeneratingTheCodeShowsTheNewOneAfterTheReload)
{
    PageFixture f;
    f.openPage(f.familyId);
    // The code arrives with the family, so an empty text means it has not loaded yet.
    ASSERT_TRUE(waitUntil([&] { return !f.shown("familyCodeText").isEmpty(); }));
    const QString before = f.shown("familyCodeText");
    EXPECT_TRUE(f.visible("familyCodesDivider"));
    f.click("familyCodeRegenerate");
    f.confirm();
    EXPECT_TRUE(f.waitForMessage("New family code generated"));
    // Waits for a change rather than a value, because the new code is not known beforehand; the
    // stored row then confirms it.
    EXPECT_TRUE(waitUntil([&] { return f.shown("familyCodeText") != before; }));
    EXPECT_EQ(f.shown("familyCodeText"), f.row("families", f.familyId).value("invite_code").toString());

    f.click("familyCodeCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), f.shown("familyCodeText"));
    EXPECT_TRUE(f.waitForMessage("Family code copied"));
}

TEST(FamilyDetailScreen, TheDebtorCodeIsStoredTrimmedAndABlankOneKeepsTheDialog)
{
    PageFixture f;
    f.openPage(f.familyId);
    ASSERT_TRUE(waitUntil([&] { return f.shown("debtorCodeText") == "1001"; }));
    f.click("debtorCodeEdit");
    ASSERT_TRUE(f.waitForModal("promptField"));
    // Kept across the refused confirm, which is valid because the dialog stays open and the same
    // field is used again.
    auto *field = f.inModal<QLineEdit>("promptField");
    field->setText("   ");
    f.clickInModal("promptConfirm");
    // A refusal gives no sign to wait for, so a short pause gives a wrong close or save time to
    // happen.
    QTest::qWait(50);
    EXPECT_NE(f.inModal("promptField"), nullptr);
    EXPECT_EQ(f.row("families", f.familyId).value("debtor_code").toString(), "1001");

    field->setText(" 2002 ");
    f.clickInModal("promptConfirm");
    // The row is read as soon as the dialog is gone, so the save must be finished before it
    // closes.
    EXPECT_TRUE(waitUntil([&] { return f.inModal("promptField") == nullptr; }));
    EXPECT_EQ(f.row("families", f.familyId).value("debtor_code").toString(), "2002");
    EXPECT_TRUE(waitUntil([&] { return f.shown("debtorCodeText") == "2002"; }));
}

TEST(FamilyDetailScreen, AFailedDebtorCodeSaveKeepsTheDialogOpenAndSaysWhy)
{
    PageFixture f;
    f.openPage(f.familyId);
    ASSERT_TRUE(waitUntil([&] { return f.shown("debtorCodeText") == "1001"; }));
    // Set once the page has loaded and limited to PATCH on families, so it strikes the save and no
    // read.
    f.failNext("PATCH", "families");
    f.click("debtorCodeEdit");
    ASSERT_TRUE(f.waitForModal("promptField"));
    f.inModal<QLineEdit>("promptField")->setText("3003");
    f.clickInModal("promptConfirm");
    EXPECT_TRUE(f.waitForMessage("Error: "));
    // The dialog stays open and the stored code is unchanged, so the user can try again.
    EXPECT_NE(f.inModal("promptField"), nullptr);
    EXPECT_EQ(f.row("families", f.familyId).value("debtor_code").toString(), "1001");
}

// Each line's tile shows the figure the invoice list shows: what is owed on
// an open line, "of" what it billed once part of it is paid.
TEST(FamilyDetailScreen, TilesShowWhatIsOwedOnEachLine)
{
    struct Row {
        const char *fee;
        const char *status;
        double amount;
        double paid;
        QString shown; // amount, then "|" and the billed total when shown
    };
    // Owed is billed minus paid: 3800 - 1800 = 2000 and 120 - 20 = 100. The Trip line is still
    // "pending" yet shows its billed total, so that depends on the payment and not on the status.
    // Thousands are separated by a no-break space, which an ordinary space would not match.
    const Row rows[] = {
        {"Tuition", "partial", 3800, 1800, "R2\u00a0000,00|of R3\u00a0800,00"},
        {"Art", "pending", 250, 0, "R250,00"},
        {"Trip", "pending", 120, 20, "R100,00|of R120,00"},
    };
    // Without the page fixture's three lines, the tiles and the balance come from the rows above
    // alone.
    FamilyFixture f;
    const QString familyId = f.family("Botha Family");
    const QString childId = f.child(familyId, "Mia");
    QStringList expected;
    for (const Row &row : rows) {
        const QString feeId = serviceInsert(
                                  "fees",
                                  {{"school_id", f.school.schoolId}, {"name", row.fee}, {"due_date", "2026-03-01"}})
                                  .value("id")
                                  .toString();
        const QString lineId = serviceInsert("fee_assignments",
                                             {{"fee_id", feeId},
                                              {"child_id", childId},
                                              {"base_amount", row.amount},
                                              {"final_amount", row.amount},
                                              {"status", row.status}})
                                   .value("id")
                                   .toString();
        // Art has no payment, so its tile is expected to show one figure and no billed total.
        if (row.paid > 0)
            serviceInsert("payments", {{"fee_assignment_id", lineId}, {"amount", row.paid}, {"method", "cash"}});
        expected << row.shown;
    }
    f.open<FamilyDetailScreen>("/families/" + familyId, "familyDetailScreen");
    // Reads every tile afresh on each call, since a reload may replace the widgets. The billed
    // label is optional and is appended after "|", in the same form as the expected texts.
    const auto tiles = [&] {
        QStringList shown;
        for (QWidget *tile : f.window.findChildren<QWidget *>("familyBillingTile")) {
            auto *amount = tile->findChild<QLabel *>("familyBillingTileAmount");
            QString text = amount ? amount->text() : QString();
            if (auto *billed = tile->findChild<QLabel *>("familyBillingTileBilled"))
                text += "|" + billed->text();
            shown << text;
        }
        // Sorted on both sides, so the order of the tiles on the page is not part of this check.
        shown.sort();
        return shown;
    };
    expected.sort();
    // The whole list is compared, so a missing or extra tile fails as well as a wrong amount. The
    // balance checked next is 2000 + 250 + 100 = 2350.
    EXPECT_TRUE(waitUntil([&] { return tiles() == expected; })) << tiles().join(", ").toStdString();
    // The header's balance is the sum of the same figures.
    EXPECT_TRUE(waitUntil([&] { return f.shown("familyOutstandingAmount") == "R2\u00a0350,00"; }))
        << f.shown("familyOutstandingAmount").toStdString();
}
