/*
 * Feeds JSON rows to the billing models and checks what they read, what they fall back to and
 * which field they name when they refuse a row. Small valid rows are shared by the tests, which
 * change or drop a key at a time and pass the result to a model's fromMap. Missing or unknown
 * values mostly end in a default, while a wrong JSON type or a missing required key ends in a
 * failure, which the last test collects. Several expected times hold only when the process runs
 * two hours east of UTC; the payment time test sets its own zones instead.
 */
#include "app/data/models/billing_settings.h"
#include "app/data/models/billing_summary.h"
#include "app/data/models/family.h"
#include "app/data/models/fee_assignment_with_details.h"
#include "app/data/models/fee_template.h"
#include "app/data/models/parent_record.h"
#include "app/data/models/payment.h"
#include "app/data/models/sibling_discount_rule.h"
#include "tests/app/data/models/record_test_support.h"

#include "tests/support/zone_guard.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The offset differs from both UTC and the local zone the tests expect. The same instant is 08:00
// as written, 03:00 in UTC and 05:00 locally, so a reader that drops the offset or stays in UTC
// gives a wrong hour.
const QJsonObject familyRow = row(R"({"id":"f1","school_id":"s1","display_name":"Mokoena",
    "created_at":"2026-01-05T08:00:00+05:00"})");
// A creation time may be a bare date. The relationship and the contact flags are left out, so that
// this row shows their defaults.
const QJsonObject parentRow = row(R"({"id":"p1","school_id":"s1","family_id":"f1","full_name":"Lerato Mokoena",
    "created_at":"2026-01-05"})");
const QJsonObject templateRow = row(R"({"id":"t1","school_id":"s1","name":"Tuition","base_amount":1500,
    "created_at":"2026-01-05T08:00:00Z"})");
// The final amount is deliberately not the product of the other two: 1500 less 10 percent is 1350,
// the row says 1350.5. The test thus tells an amount taken from the row from one worked out again.
// Child, family, class and fee names come from nested objects, with the family and class inside
// the child.
const QJsonObject lineRow = row(R"({"id":"a1","fee_id":"fee1","child_id":"c1","base_amount":1500,
    "discount_pct":10,"final_amount":1350.5,"status":"partial","created_at":"2026-03-01T06:00:00Z",
    "children":{"first_name":"Thandi","last_name":"Mokoena","family_id":"f1","families":{"display_name":"Mokoena"},
                "classes":{"name":"Ladybirds"}},
    "fees":{"name":"Tuition — March 2026","due_date":"2026-03-01","billing_period_start":"2026-03-01",
            "billing_period_end":"2026-03-31"}})");
const QJsonObject paymentRow = row(R"({"id":"pay1","fee_assignment_id":"a1","amount":500,"method":"payfast",
    "reference":"SCH-001","paid_at":"2026-03-04T10:30:00+02:00","created_at":"2026-03-04T08:30:00Z"})");
// Only the required key, so every other setting read from this row is a default.
const QJsonObject settingsRow = row(R"({"school_id":"s1"})");
const QJsonObject ruleRow = row(R"({"id":"r1","school_id":"s1","sibling_rank":2,"discount_pct":10})");

// A reading that must fail and the path of the field it must name. The readings capture nothing,
// since the rows they use are at namespace scope.
struct Failure {
    std::function<void()> read;
    const char *field;
};

} // namespace

TEST(BillingRecords, FamilyAndParentRecord)
{
    // The last argument of with() is JSON text, so a string needs its own quotes inside the C++
    // ones, while 4 stands bare as a number.
    const Family family = Family::fromMap(with(with(familyRow, "invite_code", "\"FAM123\""), "child_count", "4"));
    EXPECT_EQ(family.displayName(), "Mokoena");
    EXPECT_EQ(family.inviteCode(), "FAM123");
    EXPECT_FALSE(family.notes() || family.debtorCode());
    EXPECT_EQ(family.childCount(), 0); // counts come only from the families list
    EXPECT_EQ(family.parentCount(), 0);
    // 03:00 UTC in local time, two hours east.
    EXPECT_EQ(family.createdAt().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(family.createdAt().time(), QTime(5, 0));
    // The counts arrive through a changed copy: family is const, and the copy keeps the other
    // fields, as the id shows.
    const Family counted = family.withCounts(2, 3);
    EXPECT_EQ(counted.childCount(), 2);
    EXPECT_EQ(counted.parentCount(), 3);
    EXPECT_EQ(counted.id(), "f1");

    const ParentRecord parent = ParentRecord::fromMap(parentRow);
    EXPECT_EQ(parent.relationship(), "guardian");
    EXPECT_FALSE(parent.isPrimaryContact() || parent.isBillingContact() || parent.isEmergencyContact());
    EXPECT_FALSE(parent.userId() || parent.email() || parent.phone());
    const ParentRecord mother = ParentRecord::fromMap(
        with(with(with(parentRow, "relationship", "\"mother\""), "is_billing_contact", "true"), "user_id", "\"u9\""));
    EXPECT_EQ(mother.relationship(), "mother");
    EXPECT_TRUE(mother.isBillingContact());
    EXPECT_EQ(mother.userId(), "u9");
}

TEST(BillingRecords, FeeTemplateFallbacks)
{
    const FeeTemplate plain = FeeTemplate::fromMap(templateRow);
    EXPECT_DOUBLE_EQ(plain.baseAmount(), 1500.0);
    EXPECT_EQ(plain.type(), FeeType::recurring);
    EXPECT_EQ(plain.category(), FeeCategory::tuition);
    EXPECT_FALSE(plain.applySiblingDiscount());
    EXPECT_TRUE(plain.isActive());
    EXPECT_FALSE(plain.classId() || plain.className());

    // Wire values are matched with their exact case: "once_off" is read, "Once_Off" falls back to
    // recurring and "Extra" to tuition. Type and category fall back independently of each other,
    // and null counts as unknown. A value that is not a string is another matter: the last test
    // expects a type of 1 to be refused.
    const struct {
        const char *type;
        const char *category;
        FeeType readType;
        FeeCategory readCategory;
    } cases[] = {
        {"\"monthly\"", "\"Extra\"", FeeType::recurring, FeeCategory::tuition},
        {"\"once_off\"", "\"extra\"", FeeType::onceOff, FeeCategory::extra},
        {"\"Once_Off\"", "\"once_off\"", FeeType::recurring, FeeCategory::onceOff},
        {"null", "null", FeeType::recurring, FeeCategory::tuition},
    };
    for (const auto &c : cases) {
        const FeeTemplate t = FeeTemplate::fromMap(with(with(templateRow, "type", c.type), "category", c.category));
        EXPECT_EQ(t.type(), c.readType) << c.type;
        EXPECT_EQ(t.category(), c.readCategory) << c.category;
    }
    // A null is_active leaves the template active, just as the missing key does in the plain row.
    // The class name comes from the embedded "classes" object and not from class_id.
    const FeeTemplate classBound = FeeTemplate::fromMap(
        with(with(with(templateRow, "class_id", "\"k1\""), "classes", R"({"name":"Ladybirds"})"), "is_active", "null"));
    EXPECT_EQ(classBound.classId(), "k1");
    EXPECT_EQ(classBound.className(), "Ladybirds");
    EXPECT_TRUE(classBound.isActive());
    // Writing must give the same text that the reader accepts above, or a saved template would
    // come back with the fallback value.
    EXPECT_EQ(wireString(FeeType::onceOff), "once_off");
    EXPECT_EQ(wireString(FeeCategory::extra), "extra");
}

TEST(BillingRecords, InvoiceLineReadsEmbeddedDetails)
{
    const FeeAssignmentWithDetails line = FeeAssignmentWithDetails::fromMap(lineRow);
    EXPECT_EQ(line.childFullName(), "Thandi Mokoena");
    EXPECT_EQ(line.familyName(), "Mokoena");
    EXPECT_EQ(line.className(), "Ladybirds");
    EXPECT_EQ(line.feeName(), "Tuition — March 2026");
    // A bare date becomes local midnight, as this QDateTime constructor uses local time.
    EXPECT_EQ(line.dueDate(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(line.billingPeriodStart(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(line.finalAmount(), 1350.5);
    EXPECT_DOUBLE_EQ(line.discountPct(), 10.0);
    EXPECT_EQ(line.status(), FeeAssignmentStatus::partial);

    // Without the embedded child and fee: empty names and the moment of reading as due date.
    const QDateTime before = QDateTime::currentDateTime();
    // The due date falls back to the clock, so no exact value can be expected; the lower bound
    // taken just before the reading is what can be checked.
    const FeeAssignmentWithDetails bare = FeeAssignmentWithDetails::fromMap(
        without(without(lineRow, "children"), "fees"));
    // The full name is first name, space, last name, so two empty names leave the single space.
    EXPECT_EQ(bare.childFullName(), " ");
    EXPECT_EQ(bare.feeName(), "");
    EXPECT_FALSE(bare.familyName() || bare.className() || bare.billingPeriodStart());
    EXPECT_GE(bare.dueDate(), before);
    // With the due date at the moment of reading, no full day has passed yet.
    EXPECT_EQ(bare.daysOverdue(), 0);

    // A due date that is missing, unreadable as a date or null gives the moment of reading, and
    // the period start stays empty. This leniency covers text and null inside the fee: a number as
    // period start, or an unreadable created_at on the line itself, is refused in the last test.
    for (const char *fees :
         {R"({"name":"X"})", R"({"due_date":"soon","billing_period_start":"later"})", R"({"due_date":null})"}) {
        const FeeAssignmentWithDetails l = FeeAssignmentWithDetails::fromMap(with(lineRow, "fees", fees));
        EXPECT_GE(l.dueDate(), before) << fees;
        EXPECT_FALSE(l.billingPeriodStart()) << fees;
    }

    // Unknown, null and wrongly capitalised statuses all become pending, so "Paid" is not read as
    // paid. The "cancelled" check further down shows that a known status still gets through.
    for (const char *status : {"\"refunded\"", "null", "\"Paid\""})
        EXPECT_EQ(FeeAssignmentWithDetails::fromMap(with(lineRow, "status", status)).status(),
                  FeeAssignmentStatus::pending)
            << status;
    EXPECT_EQ(FeeAssignmentWithDetails::fromMap(without(lineRow, "status")).status(), FeeAssignmentStatus::pending);
    EXPECT_EQ(FeeAssignmentWithDetails::fromMap(with(lineRow, "status", "\"cancelled\"")).status(),
              FeeAssignmentStatus::cancelled);
}

TEST(BillingRecords, DaysOverdueCountsWhole24HourPeriods)
{
    const FeeAssignmentWithDetails line = FeeAssignmentWithDetails::fromMap(lineRow); // due 1 March, midnight
    // The time is passed in, so the results do not depend on the clock. From midnight on 1 March,
    // 14 March 23:59 is 13 days and 23:59 hours, which counts as 13; one minute later it is 14. A
    // time before the due date gives 0, not a negative count.
    const struct {
        QDateTime now;
        int days;
    } cases[] = {
        {QDateTime(QDate(2026, 2, 28), QTime(23, 0)), 0},     {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)), 0}, {QDateTime(QDate(2026, 3, 2), QTime(0, 0)), 1},
        {QDateTime(QDate(2026, 3, 14), QTime(23, 59)), 13},   {QDateTime(QDate(2026, 3, 15), QTime(0, 0)), 14},
    };
    for (const auto &c : cases)
        EXPECT_EQ(line.daysOverdue(c.now), c.days) << c.now.toString(Qt::ISODate).toStdString();
}

TEST(BillingRecords, PaymentFields)
{
    const Payment payment = Payment::fromMap(paymentRow);
    EXPECT_EQ(payment.method(), PaymentMethod::payfast);
    EXPECT_DOUBLE_EQ(payment.amount(), 500.0);
    EXPECT_EQ(payment.reference(), "SCH-001");
    // Any method that is not recognised is read as eft. The row's own "payfast" and the "cash"
    // below show that known methods are kept.
    for (const char *method : {"\"EFT\"", "null", "\"card\""})
        EXPECT_EQ(Payment::fromMap(with(paymentRow, "method", method)).method(), PaymentMethod::eft) << method;
    EXPECT_EQ(Payment::fromMap(without(paymentRow, "method")).method(), PaymentMethod::eft);
    EXPECT_EQ(Payment::fromMap(with(paymentRow, "method", "\"cash\"")).method(), PaymentMethod::cash);
}

// The backend answers a payment's time in its session's zone (UTC on the
// hosted service): the payment shows the local time of that instant, as the
// invoice page formats it.
TEST(BillingRecords, PaymentTimeIsTheLocalTimeOfItsInstant)
{
    // The zones are in POSIX form, where the number is what must be added to local time to reach
    // UTC, so its sign is the reverse of the name: "<+13>-13" lies 13 hours east. There 14:38 UTC
    // becomes 27:38, which is 03:38 on the next day. In the fourth case 22:30 at +01:00 is 21:30
    // UTC and so 23:30 at +02:00. The last case also has a fraction of six digits, which must not
    // stop the reading.
    const struct {
        const char *what;
        const char *zone;
        const char *paidAt;
        const char *shown;
    } cases[] = {
        {"UTC+13, paid at 03:38 local", "<+13>-13", "2026-12-16T14:38:00+00:00", "17 Dec 2026, 03:38"},
        {"UTC-11, paid at 23:00 local", "<-11>11", "2026-12-17T10:00:00Z", "16 Dec 2026, 23:00"},
        {"UTC+2, paid at 23:30 local", "<+02>-2", "2026-12-16T21:30:00+00:00", "16 Dec 2026, 23:30"},
        {"UTC+2, answered in another zone", "<+02>-2", "2026-12-16T22:30:00+01:00", "16 Dec 2026, 23:30"},
        {"UTC+13, paid at 23:30 local", "<+13>-13", "2026-12-17T10:30:00.123456+00:00", "17 Dec 2026, 23:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The guard lives for one turn of the loop. Reading and formatting both depend on the
        // local zone, so both have to happen while it is alive.
        const ZoneGuard zone(c.zone);
        const std::string text = std::string("\"") + c.paidAt + "\"";
        const Payment payment = Payment::fromMap(with(paymentRow, "paid_at", text.c_str()));
        EXPECT_EQ(payment.paidAt().timeSpec(), Qt::LocalTime);
        // The locale is fixed to English, so that the month name does not depend on the language
        // of the machine.
        EXPECT_EQ(QLocale(QLocale::English).toString(payment.paidAt(), QStringLiteral("d MMM yyyy, HH:mm")), c.shown);
    }
}

TEST(BillingRecords, SettingsDefaultsAndMap)
{
    const BillingSettings settings = BillingSettings::fromMap(settingsRow);
    EXPECT_EQ(settings.dueDay(), 7);
    EXPECT_EQ(settings.gracePeriodDays(), 3);
    EXPECT_FALSE(settings.autoGenerate());
    EXPECT_EQ(settings.paymentReferencePrefix(), "SCH");
    EXPECT_FALSE(settings.bankName() || settings.bankAccountHolder() || settings.bankAccountNumber() ||
                 settings.bankBranchCode());

    // A fixed time with milliseconds, because updated_at is written with them and with the local
    // offset, as the +02:00 expected below shows.
    const QDateTime now(QDate(2026, 3, 4), QTime(9, 5, 7, 123));
    const QJsonObject map = settings.toMap(now);
    // The whole set of keys is compared, so a key added to toMap or dropped from it must be
    // changed here too.
    EXPECT_EQ(sortedKeys(map),
              sorted({"school_id", "due_day", "grace_period_days", "auto_generate", "bank_name", "bank_account_holder",
                      "bank_account_number", "bank_branch_code", "payment_reference_prefix", "updated_at"}));
    // Bank details that are not set are still written, as null. A key that was left out would give
    // an undefined value, for which isNull() is false.
    EXPECT_TRUE(map.value("bank_name").isNull() && map.value("bank_account_holder").isNull() &&
                map.value("bank_account_number").isNull() && map.value("bank_branch_code").isNull());
    EXPECT_EQ(map.value("due_day"), 7);
    EXPECT_EQ(map.value("payment_reference_prefix"), "SCH");
    EXPECT_EQ(map.value("updated_at"), "2026-03-04T09:05:07.123+02:00");
    // The defaults for a new school and those for a row without settings must stay the same. Both
    // maps use the same time, or updated_at would differ.
    EXPECT_EQ(BillingSettings::defaultFor("s1").toMap(now), map);

    // The values differ from the defaults, so a default put in by mistake shows up. Zero days of
    // grace is a real setting and must not turn into the 3 used for a missing key.
    const BillingSettings full = BillingSettings::fromMap(row(R"({"school_id":"s1","due_day":1,
        "grace_period_days":0,"auto_generate":true,"bank_name":"FNB","payment_reference_prefix":"ZB"})"));
    EXPECT_EQ(full.dueDay(), 1);
    EXPECT_EQ(full.gracePeriodDays(), 0);
    EXPECT_EQ(full.toMap(now).value("bank_name"), "FNB");
    EXPECT_EQ(full.toMap(now).value("auto_generate"), true);
    EXPECT_EQ(full.toMap(now).value("payment_reference_prefix"), "ZB");
}

TEST(BillingRecords, RulesSummaryAndStatusColours)
{
    const SiblingDiscountRule rule = SiblingDiscountRule::fromMap(ruleRow);
    EXPECT_EQ(rule.siblingRank(), 2);
    EXPECT_DOUBLE_EQ(rule.discountPct(), 10.0);
    // A percentage may have a fraction, whereas a rank of 2.5 is refused in the last test.
    EXPECT_DOUBLE_EQ(SiblingDiscountRule::fromMap(with(ruleRow, "discount_pct", "12.5")).discountPct(), 12.5);

    // The constexpr makes this a compile-time check too: zero() has to stay usable in constant
    // expressions.
    constexpr BillingSummary zero = BillingSummary::zero();
    EXPECT_EQ(zero.totalOutstanding() + zero.overdueAmount() + zero.overdueCount() + zero.pendingCount(), 0);

    // A QColor made from a plain RGB number is opaque and the comparison includes alpha, so these
    // backgrounds must be opaque as well.
    EXPECT_EQ(bgColor(FeeAssignmentStatus::pending), QColor(0xE6F7F9));
    EXPECT_EQ(bgColor(FeeAssignmentStatus::paid), QColor(0xE8F5E8));
    EXPECT_EQ(bgColor(FeeAssignmentStatus::partial), QColor(0xFFF3C4));
    EXPECT_EQ(bgColor(FeeAssignmentStatus::overdue), QColor(0xFFEBEB));
    EXPECT_EQ(bgColor(FeeAssignmentStatus::cancelled), QColor(0xF5F5F5));
}

TEST(BillingRecords, RejectBadRowsNamingTheField)
{
    // The path starts with the table's name and goes down through embedded objects, as in
    // "fee_assignments.children.families". Values are not converted between JSON types: "1500" is
    // no amount, "true" no flag and 7.5 no day. An optional field is refused as well when its type
    // is wrong, such as a number in notes, although leaving it out is fine.
    const Failure cases[] = {
        {[] { Family::fromMap(without(familyRow, "created_at")); }, "families.created_at"},
        {[] { Family::fromMap(with(familyRow, "created_at", "\"yesterday\"")); }, "families.created_at"},
        {[] { Family::fromMap(with(familyRow, "notes", "5")); }, "families.notes"},
        {[] { ParentRecord::fromMap(without(parentRow, "family_id")); }, "parent_records.family_id"},
        {[] { ParentRecord::fromMap(with(parentRow, "invite_code", "12")); }, "parent_records.invite_code"},
        {[] { ParentRecord::fromMap(with(parentRow, "is_primary_contact", "\"true\"")); },
         "parent_records.is_primary_contact"},
        {[] { FeeTemplate::fromMap(with(templateRow, "base_amount", "\"1500\"")); }, "fee_templates.base_amount"},
        {[] { FeeTemplate::fromMap(without(templateRow, "school_id")); }, "fee_templates.school_id"},
        {[] { FeeTemplate::fromMap(with(templateRow, "classes", "[]")); }, "fee_templates.classes"},
        {[] { FeeTemplate::fromMap(with(templateRow, "type", "1")); }, "fee_templates.type"},
        {[] { FeeAssignmentWithDetails::fromMap(without(lineRow, "fee_id")); }, "fee_assignments.fee_id"},
        {[] { FeeAssignmentWithDetails::fromMap(without(lineRow, "final_amount")); }, "fee_assignments.final_amount"},
        {[] { FeeAssignmentWithDetails::fromMap(with(lineRow, "fees", "\"Tuition\"")); }, "fee_assignments.fees"},
        {[] { FeeAssignmentWithDetails::fromMap(with(lineRow, "children", R"({"families":"x"})")); },
         "fee_assignments.children.families"},
        {[] { FeeAssignmentWithDetails::fromMap(with(lineRow, "fees", R"({"billing_period_start":20260301})")); },
         "fee_assignments.fees.billing_period_start"},
        {[] { FeeAssignmentWithDetails::fromMap(with(lineRow, "created_at", "\"now\"")); },
         "fee_assignments.created_at"},
        {[] { Payment::fromMap(without(paymentRow, "paid_at")); }, "payments.paid_at"},
        {[] { Payment::fromMap(without(paymentRow, "fee_assignment_id")); }, "payments.fee_assignment_id"},
        {[] { Payment::fromMap(with(paymentRow, "amount", "null")); }, "payments.amount"},
        {[] { BillingSettings::fromMap(with(settingsRow, "due_day", "7.5")); }, "billing_settings.due_day"},
        {[] { BillingSettings::fromMap(with(settingsRow, "grace_period_days", "\"3\"")); },
         "billing_settings.grace_period_days"},
        {[] { BillingSettings::fromMap(row("{}")); }, "billing_settings.school_id"},
        {[] { SiblingDiscountRule::fromMap(with(ruleRow, "sibling_rank", "2.5")); },
         "sibling_discount_rules.sibling_rank"},
        {[] { SiblingDiscountRule::fromMap(without(ruleRow, "school_id")); }, "sibling_discount_rules.school_id"},
    };
    // Each row has one fault, so the field named can only be the one that was changed or removed.
    for (const auto &c : cases)
        EXPECT_EQ(failingField(c.read), c.field) << c.field;
}
