// The rules that decide a month's invoice lines, without the backend: who a
// template bills, the sibling positions and discounts of a family's lines,
// and the due date of a line billed after the month's first run. Every run
// of a month, the first and each later one, bills by these.
#pragma once

#include "app/data/models/fee_template.h"
#include "app/data/models/sibling_discount_rule.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zumbel::billing_month {

struct BilledChild {
    QString id;
    std::optional<QString> classId;
    QString name;
    int family = 0; // the child's group of siblings, in ranking order
    int position = 1; // 1-based, eldest first within the child's family
};

// What of a template decides whom it bills: its class (none: every class)
// and whether it is the tuition of every class.
struct TemplateReach {
    std::optional<QString> classId;
    bool allClassesTuition = false;
    static TemplateReach of(const FeeTemplate &feeTemplate)
    {
        return {feeTemplate.classId(), feeTemplate.isAllClassesTuition()};
    }
};

// A line of the month under another template: its discount and whom that
// template bills.
struct OtherLine {
    double discountPct = 0;
    TemplateReach reach;
};
using OtherLines = QHash<QString, QList<OtherLine>>;

// Whether the template bills the child: its class's, and not an all-classes
// tuition whose class has a tuition template of its own (ownTuition).
bool billsChild(const TemplateReach &feeTemplate, const BilledChild &child, const QSet<QString> &ownTuition);

// Families in the order their first child came, each eldest first. A child
// without a family is a family of its own: strangers are never siblings.
QList<BilledChild> rankChildren(const QJsonArray &rows);

// The active children's rows with the billed children who are no longer
// active: one run of the month would have billed them as siblings too.
QJsonArray withBilledChildren(const QJsonArray &active, QSet<QString> ids, const QList<QJsonArray> &billed);

// The discount of the rule with the highest rank not above position.
double siblingDiscount(const QList<SiblingDiscountRule> &rules, int position);

// The discounts a family's children hold their positions by: each one's line
// of the template, else a line under another template with sibling
// discounts (a sibling in another class), unless that template bills one of
// the family's newcomers too: their lines there make its lines up. The
// newcomers hold none.
QHash<QString, double> heldDiscounts(const QList<BilledChild> &ranked, const QSet<QString> &newcomers,
                                     const QHash<QString, double> &own, const OtherLines &elsewhere,
                                     const QSet<QString> &ownTuition);

// The discounts of a template's new lines by child. A family's lines of the
// month, billed and new, take the positions its children have in one run: a
// billed line keeps its discount and holds a position of that discount (the
// nearest one when none has it), and the new lines take the positions left,
// eldest first. So a family whose child is billed late pays what one run
// billing all of them would. billed: heldDiscounts; ranked holds the billed
// children too.
QHash<QString, double> newLineDiscounts(const QList<BilledChild> &ranked, const QSet<QString> &newcomers,
                                        const QHash<QString, double> &billed, const QList<SiblingDiscountRule> &rules);

// The earliest due date of a line billed on billedOn in a month already
// billed, due on monthDue: a line billed late has as long to pay as the
// month's first lines had from the month's start, and at least a day, so it
// is never overdue on the day it is billed.
QDate lateDueDate(const QDate &periodStart, const QDate &monthDue, const QDate &billedOn);

// The due date of every line a run writes into a month, whichever template
// bills it (a template billed for the first time included): the month's own
// date, monthDue, on the month's first run, while the month has no lines;
// once it has, lateDueDate of the day they are billed.
QDate linesDueDate(const QDate &periodStart, const QDate &monthDue, const QDate &billedOn, bool monthHasLines);

} // namespace zumbel::billing_month
