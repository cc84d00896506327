// What the family page derives from its lists: the outstanding balance, the
// billing section's split and the medical summary's entries.
#pragma once

#include "app/data/models/child.h"
#include "app/data/models/fee_assignment_with_details.h"

#include <QList>

namespace zumbel::families {

// Lines neither paid nor cancelled.
bool isOutstanding(const FeeAssignmentWithDetails &line);
// What is owed on the outstanding lines: payments made on them are not owed.
double outstandingTotal(const QList<FeeAssignmentWithDetails> &lines);

struct BillingSplit {
    QList<FeeAssignmentWithDetails> tiles; // the first five outstanding lines
    int moreOutstanding = 0;
    int paid = 0;
};
BillingSplit splitBilling(const QList<FeeAssignmentWithDetails> &lines);

struct MedicalEntries {
    QList<std::pair<ChildAllergy, Child>> allergies;
    QList<std::pair<Child, ChildCondition>> conditions;
    bool alert = false; // any severe or anaphylactic allergy
    bool isEmpty() const { return allergies.isEmpty() && conditions.isEmpty(); }
};
MedicalEntries medicalEntries(const QList<Child> &children);

} // namespace zumbel::families
