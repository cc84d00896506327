/*
 * Reduces a family's fee lines and children to the few values a page shows, in one pass over each
 * list and without changing the input. The outstanding rule sits in isOutstanding, which both the
 * total and the billing split ask, so the two agree on which lines count.
 */
#include "app/features/families/family_summary.h"

namespace zumbel::families {

bool isOutstanding(const FeeAssignmentWithDetails &line)
{
    return line.status() != FeeAssignmentStatus::paid && line.status() != FeeAssignmentStatus::cancelled;
}

double outstandingTotal(const QList<FeeAssignmentWithDetails> &lines)
{
    // Summed in whole cents and divided once at the end, so rounding errors don't build up: 10 and
    // 20 cents give 30, then 0.3.
    long long cents = 0;
    for (const FeeAssignmentWithDetails &line : lines)
        if (isOutstanding(line))
            cents += line.owedCents();
    return double(cents) / 100.0;
}

BillingSplit splitBilling(const QList<FeeAssignmentWithDetails> &lines)
{
    constexpr int kTiles = 5;
    BillingSplit split;
    int outstanding = 0;
    for (const FeeAssignmentWithDetails &line : lines) {
        if (line.status() == FeeAssignmentStatus::paid) {
            ++split.paid;
        } else if (isOutstanding(line)) {
            if (++outstanding <= kTiles)
                split.tiles << line;
        }
    }
    // With 7 outstanding lines, 5 go to tiles and 2 are counted here; with 3 the difference is -2
    // and max makes it 0.
    split.moreOutstanding = std::max(0, outstanding - kTiles);
    return split;
}

MedicalEntries medicalEntries(const QList<Child> &children)
{
    MedicalEntries entries;
    for (const Child &child : children) {
        for (const ChildAllergy &allergy : child.allergies()) {
            entries.allergies.append({allergy, child});
            if (allergy.severity() == AllergenSeverity::severe || allergy.severity() == AllergenSeverity::anaphylactic)
                entries.alert = true;
        }
        for (const ChildCondition &condition : child.conditions())
            entries.conditions.append({child, condition});
    }
    return entries;
}

} // namespace zumbel::families
