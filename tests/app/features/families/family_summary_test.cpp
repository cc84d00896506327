// What the family page derives from its lists.
#include "app/features/families/family_summary.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::families;

namespace {

// Calls the family page's derivations on records built in memory, with no page or stored rows: the
// outstanding total, the split of billing lines and the gathered medical entries. The line helper
// fills a record's fields directly, while child and allergy build JSON rows that go through
// Child::fromMap with the medical rows nested inside the child.
FeeAssignmentWithDetails line(FeeAssignmentStatus status, double amount)
{
    FeeAssignmentWithDetails::Fields fields;
    fields.status = status;
    fields.finalAmount = amount;
    fields.baseAmount = amount;
    return FeeAssignmentWithDetails(fields);
}

Child child(const QString &name, const QJsonArray &allergies, const QJsonArray &conditions = {})
{
    return Child::fromMap({{"id", name},
                           {"school_id", "s"},
                           {"first_name", name},
                           {"last_name", "Test"},
                           {"date_of_birth", "2021-01-01"},
                           {"enrollment_date", "2024-01-01"},
                           {"child_allergies", allergies},
                           {"child_conditions", conditions}});
}

QJsonObject allergy(const QString &allergen, const QString &severity)
{
    // The child_id matches no child's id here, so a medical entry finds its child through the
    // nesting alone.
    return {{"id", allergen}, {"child_id", "c"}, {"allergen", allergen}, {"severity", severity}};
}

} // namespace

TEST(FamilySummary, OutstandingCountsOpenLinesAtTheirFullFinalAmount)
{
    using S = FeeAssignmentStatus;
    // A partial line counts with its whole final amount, 100, with nothing taken off for what was
    // paid.
    const struct {
        S status;
        double counted;
    } cases[] = {{S::pending, 100}, {S::partial, 100}, {S::overdue, 100}, {S::paid, 0}, {S::cancelled, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(outstandingTotal({line(c.status, 100)}), c.counted) << wireString(c.status).toStdString();
    // 120.5 + 30 = 150.5, with the paid 80 left out.
    EXPECT_DOUBLE_EQ(outstandingTotal({line(S::pending, 120.5), line(S::paid, 80), line(S::overdue, 30)}), 150.5);
}

TEST(FamilySummary, BillingShowsFiveOpenLinesThenCountsTheRestAndThePaid)
{
    using S = FeeAssignmentStatus;
    // Six open lines give five tiles and one more. A cancelled line is counted nowhere: paid,
    // pending and cancelled give one tile, none more and one paid.
    const struct {
        QList<S> statuses;
        int tiles;
        int more;
        int paid;
    } cases[] = {
        {{S::pending, S::overdue, S::partial, S::pending, S::pending}, 5, 0, 0},
        {{S::pending, S::overdue, S::partial, S::pending, S::pending, S::overdue}, 5, 1, 0},
        {{S::paid, S::paid}, 0, 0, 2},
        {{S::paid, S::pending, S::cancelled}, 1, 0, 1},
    };
    for (const auto &c : cases) {
        QList<FeeAssignmentWithDetails> lines;
        for (S status : c.statuses)
            lines << line(status, 10);
        const BillingSplit split = splitBilling(lines);
        EXPECT_EQ(split.tiles.size(), c.tiles);
        EXPECT_EQ(split.moreOutstanding, c.more);
        EXPECT_EQ(split.paid, c.paid);
    }
}

TEST(FamilySummary, AnySevereOrAnaphylacticAllergyRaisesTheAlert)
{
    const struct {
        const char *severity;
        bool alert;
    } cases[] = {{"mild", false}, {"moderate", false}, {"severe", true}, {"anaphylactic", true}};
    for (const auto &c : cases) {
        // Ava's mild allergy comes first, so the alert has to come from a later child's entry.
        const MedicalEntries entries = medicalEntries(
            {child("Ava", {allergy("Dust", "mild")}), child("Ben", {allergy("Nuts", c.severity)})});
        EXPECT_EQ(entries.alert, c.alert) << c.severity;
        ASSERT_EQ(entries.allergies.size(), 2);
        // Entries follow the order of the children, each paired with the child it belongs to.
        EXPECT_EQ(entries.allergies[1].second.firstName(), "Ben");
    }
    const QJsonObject asthma{{"id", "k"}, {"child_id", "c"}, {"condition_name", "Asthma"}, {"medication", "Pump"}};
    const MedicalEntries onlyConditions = medicalEntries({child("Cal", {}, {asthma})});
    // A condition is listed but never raises the alert by itself, even with medication.
    EXPECT_FALSE(onlyConditions.alert);
    EXPECT_EQ(onlyConditions.conditions.size(), 1);
    EXPECT_TRUE(medicalEntries({child("Dee", {})}).isEmpty());
}
