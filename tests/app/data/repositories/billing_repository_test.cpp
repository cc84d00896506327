// The billing repository's reads, writes and figures against the stand-in,
// online and with the backend out of reach.
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/families/family_summary.h"
#include "platform/core/errors.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/zone_guard.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Inserts a fee through the service helper, not through the repository under test, and returns the
// new row's id. The due date goes out as an ISO date, and tests shift it around today to make a
// line current or past due.
QString addFee(const QString &schoolId, const QDate &due)
{
    return serviceInsert(QStringLiteral("fees"),
                         {{"school_id", schoolId},
                          {"name", uniqueName(QStringLiteral("Fee"))},
                          {"due_date", due.toString(Qt::ISODate)}})
        .value(QStringLiteral("id"))
        .toString();
}

// Bills one child for one fee and returns the line's id. Base and final amount are the same and
// the discount is zero, so the figures the tests expect follow from `amount` alone. The status is
// stored as given, which lets a test set up states such as "overdue" ahead of the due date.
QString addLine(const QString &feeId, const QString &childId, double amount, const QString &status)
{
    return serviceInsert(QStringLiteral("fee_assignments"),
                         {{"fee_id", feeId},
                          {"child_id", childId},
                          {"base_amount", amount},
                          {"discount_pct", 0},
                          {"final_amount", amount},
                          {"status", status}})
        .value(QStringLiteral("id"))
        .toString();
}

// Adds a parent to a family and returns the id. Only the primary flag differs between the parents
// in the list test, so that flag is what their expected order rests on.
QString addParent(const QString &schoolId, const QString &familyId, const QString &name, bool primary)
{
    return serviceInsert(
               QStringLiteral("parent_records"),
               {{"school_id", schoolId}, {"family_id", familyId}, {"full_name", name}, {"is_primary_contact", primary}})
        .value(QStringLiteral("id"))
        .toString();
}

// Collects ids in the order of the records, so comparing the result with a list checks the sort
// order as well as the content. Where order does not matter, the caller sorts both sides.
template<typename T>
QStringList idsOf(const QList<T> &records)
{
    QStringList ids;
    for (const T &r : records)
        ids << r.id();
    return ids;
}

// A fresh school with a signed-in staff member and the repository read from that member's
// container. Members are built in declaration order and destroyed in reverse, so the repository
// pointer is released before the scope it came from. Several instances can live side by side in
// one test, each with its own school.
struct SignedIn {
    StaffSchool school;
    AppTestScope scope;
    std::shared_ptr<BillingRepository> repo;

    explicit SignedIn(const QString &role = QStringLiteral("super_admin")) : school(freshStaffSchool(role))
    {
        signIn(scope, school.staff);
        repo = scope.container().read(billingRepositoryProvider);
    }
};

} // namespace

// Runs each list read twice: online, which must give the exact order and log nothing, then through
// an offline scope, which must find the same records in the cache and log one line. The online
// read has to come first, since it is what fills the cache.
TEST(BillingRepository, ListReadsWriteThroughAndAnswerFromTheCacheOffline)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    const QString family = addFamily(sid, QStringLiteral("Botha"));
    const QString empty = addFamily(sid, QStringLiteral("Zulu"));
    const QString younger = addChild(sid, s.school.classId, family, QStringLiteral("Younger"), "2022-01-01");
    const QString elder = addChild(sid, s.school.classId, family, QStringLiteral("Elder"), "2020-01-01");
    // The trailing `false` makes this child inactive. It belongs to the family but must be missing
    // from the family's children and from its child count, while the next child has no family and
    // must not turn up there either.
    addChild(sid, s.school.classId, family, QStringLiteral("Left"), "2019-01-01", false);
    addChild(sid, s.school.classId, std::nullopt, QStringLiteral("Alone"), "2019-01-01");
    const QString other = addParent(sid, family, QStringLiteral("Other"), false);
    const QString primary = addParent(sid, family, QStringLiteral("Primary"), true);
    const QString fee = addFee(sid, QDate::currentDate());
    const QString pending = addLine(fee, elder, 1000, QStringLiteral("pending"));
    const QString paid = addLine(fee, younger, 900, QStringLiteral("paid"));
    // This line gets a fee of its own because the elder child already has a line on the first fee,
    // and a child is billed once per fee. It must be left out of the family's lines yet appear
    // among the school's.
    const QString cancelled = addLine(addFee(sid, QDate::currentDate()), elder, 100, QStringLiteral("cancelled"));

    // One read with its expected ids. The read takes the repository as a parameter so that the
    // same call can run against the online and the offline one.
    struct Step {
        const char *what;
        std::function<QStringList(BillingRepository &)> read;
        QStringList expected; // in order
        QString offlineLine;
    };
    const Step steps[] = {
        {"families, display name Z to A",
         [&](BillingRepository &r) { return idsOf(runTask(r.getFamilies(sid))); },
         {empty, family},
         "[Billing] getFamilies offline → cache: "},
        {"a family's active children, youngest first",
         [&](BillingRepository &r) { return idsOf(runTask(r.getChildrenForFamily(family))); },
         {younger, elder},
         "[Billing] getChildrenForFamily offline → cache: "},
        {"parents, primary contact first",
         [&](BillingRepository &r) { return idsOf(runTask(r.getParentRecords(family))); },
         {primary, other},
         "[Billing] getParentRecords offline → cache: "},
        {"a family's lines without the cancelled one",
         [&](BillingRepository &r) {
             // The order of these lines is not part of the check, so the ids are sorted here and
             // the expected ones below in the same way.
             QStringList ids = idsOf(runTask(r.getAssignmentsForFamily(family)));
             ids.sort();
             return ids;
         },
         [&] {
             // Ids are only known once the rows are inserted, so the sorted expectation is worked
             // out on the spot by a lambda that is called at once.
             QStringList ids{pending, paid};
             ids.sort();
             return ids;
         }(),
         "[Billing] getAssignmentsForFamily offline → cache: "},
        {"the school's lines, every status",
         [&](BillingRepository &r) {
             QStringList ids = idsOf(runTask(r.getFeeAssignments(sid)));
             ids.sort();
             return ids;
         },
         [&] {
             QStringList ids{pending, paid, cancelled};
             ids.sort();
             return ids;
         }(),
         "[Billing] getFeeAssignments offline → cache: "},
        {"the school's paid lines",
         [&](BillingRepository &r) { return idsOf(runTask(r.getFeeAssignments(sid, FeeAssignmentStatus::paid))); },
         {paid},
         "[Billing] getFeeAssignments offline → cache: "},
    };

    // Both repositories stay alive through the loop. What the online one reads in a step is what
    // the offline one must then find, so the two scopes have to see the same cache.
    auto offline = offlineScope(s.scope);
    auto offlineRepo = offline->container().read(billingRepositoryProvider);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A new capture for each step, opened before both reads. The single line counted at the
        // end therefore covers the online and the offline read together.
        LogCapture log;
        EXPECT_EQ(step.read(*s.repo), step.expected);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        // The cache keeps no order within one second of writes.
        QStringList offlineIds = step.read(*offlineRepo);
        QStringList expected = step.expected;
        offlineIds.sort();
        expected.sort();
        EXPECT_EQ(offlineIds, expected);
        // Stops the test here when the count is off, because the next check takes the first line
        // by index.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().at(0).startsWith(step.offlineLine)) << log.lines().at(0).toStdString();
    }

    // Offline families keep the counts of the last successful read.
    for (const Family &f : runTask(offlineRepo->getFamilies(sid))) {
        // The family was given Younger, Elder and Left; with Left inactive, two remain. The other
        // family has neither children nor parents and must show 0 for both.
        EXPECT_EQ(f.childCount(), f.id() == family ? 2 : 0) << "the inactive child does not count";
        EXPECT_EQ(f.parentCount(), f.id() == family ? 2 : 0);
    }
    // Looks at the cached record itself for the family without members. The counts must be stored
    // as the number 0: a missing key would read as an undefined value, which is not equal to
    // `QJsonValue(0)`.
    const auto cached = runTask(s.scope.container().read(entityCacheServiceProvider)->get("families", empty));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->value("__child_count"), QJsonValue(0));
    EXPECT_EQ(cached->value("__parent_count"), QJsonValue(0));
}

// Rules, a template and settings are written online but not read back before going offline. The
// reads then have no copy to answer from, and must give an empty list or defaults and log the
// failure instead of throwing.
TEST(BillingRepository, ReadsWithoutACopyAnswerEmptyOrDefaultOffline)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    runTask(s.repo->upsertSiblingDiscountRules({{2, 10.0}}, sid));
    runTask(s.repo->createFeeTemplate(sid, std::nullopt, QStringLiteral("Tuition"), 100, FeeType::recurring,
                                      FeeCategory::tuition, false));
    BillingSettings::Fields fields;
    fields.schoolId = sid;
    // Differs from the default due day of 7, so the offline check below can tell the defaults from
    // the stored settings.
    fields.dueDay = 25;
    runTask(s.repo->upsertBillingSettings(BillingSettings(fields)));

    auto offline = offlineScope(s.scope);
    auto repo = offline->container().read(billingRepositoryProvider);
    // One capture spans the four reads, so the prefixes below must stay in the order of the calls.
    LogCapture log;
    EXPECT_TRUE(runTask(repo->getFeeTemplates(sid)).isEmpty());
    EXPECT_TRUE(runTask(repo->getSiblingDiscountRules(sid)).isEmpty());
    EXPECT_TRUE(runTask(repo->getOverdueAssignments(sid)).isEmpty());
    EXPECT_EQ(runTask(repo->getBillingSettings(sid)).dueDay(), 7);
    const QStringList prefixes{"[Billing] getFeeTemplates offline: ", "[Billing] getSiblingDiscountRules offline: ",
                               "[Billing] getOverdueAssignments offline: ", "[Billing] getBillingSettings offline: "};
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(log.lines().size(), prefixes.size()) << log.lines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(log.lines().at(i).startsWith(prefixes[i])) << log.lines().at(i).toStdString();
    // The summary is the exception: it throws when offline, so a caller cannot mistake an
    // unreachable backend for a school that is owed nothing. It runs after the log checks, so
    // whatever it logs does not affect them.
    EXPECT_THROW(runTask(repo->getBillingSummary(sid)), platform::core::BackendError);
}

// Sets up one line for each mix of status and due date, then checks that the summary and the
// overdue list sort them into the same groups.
TEST(BillingRepository, SummaryAndOverdueListFollowStatusAndDueDate)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    const QString child = addChild(sid, s.school.classId, std::nullopt, QStringLiteral("Kid"), "2020-01-01");
    const QDate today = QDate::currentDate();
    // A fee each: a child is billed once per fee.
    const QDate nextMonth = today.addMonths(1);
    const QDate yesterday = today.addDays(-1);
    // Counts as pending: open and not yet due. It is the only line in that group, so it makes up
    // the whole gap between the overdue amount and the total outstanding.
    addLine(addFee(sid, nextMonth), child, 1000, QStringLiteral("pending"));
    // A part-paid line past its due date counts as overdue. No payment row is added, so the full
    // 500 is still owed despite the status.
    const QString partial = addLine(addFee(sid, yesterday), child, 500, QStringLiteral("partial"));
    const QString overdueAhead = addLine(addFee(sid, nextMonth), child, 300, QStringLiteral("overdue"));
    addLine(addFee(sid, yesterday), child, 800, QStringLiteral("paid"));
    addLine(addFee(sid, yesterday), child, 999, QStringLiteral("cancelled"));
    // Stored as pending but ten days past due, so the due date alone has to move it into the
    // overdue group.
    const QString old = addLine(addFee(sid, today.addDays(-10)), child, 700, QStringLiteral("pending"));

    // Overdue are 500, 300 and 700, which makes 1500 over three lines. The pending 1000 brings the
    // total outstanding to 2500. The paid 800 and the cancelled 999 must add nothing to any
    // figure.
    const BillingSummary summary = runTask(s.repo->getBillingSummary(sid));
    EXPECT_EQ(summary.pendingCount(), 1);
    EXPECT_EQ(summary.overdueCount(), 3);
    EXPECT_DOUBLE_EQ(summary.overdueAmount(), 1500);
    EXPECT_DOUBLE_EQ(summary.totalOutstanding(), 2500);

    // Overdue by the same rule as the figures, earliest due date first: a line
    // stored as overdue is listed before its due date too.
    const QList<FeeAssignmentWithDetails> overdue = runTask(s.repo->getOverdueAssignments(sid));
    // Due dates run from ten days ago through yesterday to next month, which is not the order of
    // insertion, so the list has to be sorted to pass.
    EXPECT_EQ(idsOf(overdue), (QStringList{old, partial, overdueAhead}));
    ASSERT_FALSE(overdue.isEmpty());
    EXPECT_EQ(overdue[0].daysOverdue(), 10);
    EXPECT_EQ(overdue[0].childFullName(), "Kid Test");

    // A school without fees: zero figures and empty lists, no log line.
    SignedIn bare;
    // Opened after the sign-in of the second school, so only the reads below are held to logging
    // nothing.
    LogCapture log;
    const BillingSummary zero = runTask(bare.repo->getBillingSummary(bare.school.schoolId));
    EXPECT_EQ(zero.pendingCount() + zero.overdueCount(), 0);
    EXPECT_DOUBLE_EQ(zero.totalOutstanding(), 0);
    EXPECT_TRUE(runTask(bare.repo->getOverdueAssignments(bare.school.schoolId)).isEmpty());
    EXPECT_TRUE(runTask(bare.repo->getFeeAssignments(bare.school.schoolId)).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Every figure of money owed is each line's total less the payments on it:
// the summary's amounts, the overdue list's lines and a family's balance.
// Line counts stay as they are.
TEST(BillingRepository, WhatIsOwedIsTheTotalLessThePaymentsOnEachLine)
{
    // One line with its payments and what it should come to. `pending` and `overdue` are the line
    // counts it should add to the summary, and `owed` is the amount less the payments.
    struct Row {
        const char *what;
        const char *status; // as stored before the payments
        double amount;
        int dueInDays;
        QList<double> paid;
        int pending;
        int overdue;
        double owed;
    };
    // The part payments decide the figures: 800 less 300 and 100.5 leaves 399.5, and 600 less 250
    // leaves 350. A cancelled line owes nothing although no payment covers its 999, and the line
    // paid in full must drop out of the counts even though it is past due and was stored as
    // pending.
    const Row rows[] = {
        {"pending, nothing paid", "pending", 1000, 30, {}, 1, 0, 1000},
        {"part paid, not yet due", "pending", 500, 30, {200}, 1, 0, 300},
        {"part paid twice, past due", "pending", 800, -1, {300, 100.5}, 0, 1, 399.5},
        {"stored overdue, then part paid", "overdue", 600, -10, {250}, 0, 1, 350},
        {"cancelled", "cancelled", 999, -1, {}, 0, 0, 0},
        {"paid in full", "pending", 700, -1, {700}, 0, 0, 0},
    };
    // Creates a fee for every line, which lets a single child carry all the rows in the combined
    // school. Due dates are offsets from today, so -1 is past due whenever the test runs.
    const auto bill = [](const StaffSchool &school, const QString &child, const Row &row) {
        const QString line = addLine(addFee(school.schoolId, QDate::currentDate().addDays(row.dueInDays)), child,
                                     row.amount, QString::fromUtf8(row.status));
        // Payments are inserted directly, without `recordPayment`, so this test depends on how the
        // reads subtract payments and not on how the repository records them.
        for (double amount : row.paid)
            serviceInsert(QStringLiteral("payments"),
                          {{"fee_assignment_id", line}, {"amount", amount}, {"method", "eft"}});
        return line;
    };
    // Expected figures for one school. `open` holds what is owed on lines that are not overdue, so
    // the total outstanding is `open` plus `overdueAmount`, with no line counted twice.
    struct Expected {
        int pending = 0;
        int overdue = 0;
        double open = 0;
        double overdueAmount = 0;
    };
    // Compares three separate reads with the same expectation: the summary, the sum over the
    // overdue list, and the balance worked out from the family's lines. A payment ignored by one
    // of them shows up as a mismatch there.
    const auto check = [](SignedIn &s, const QString &family, const Expected &e) {
        const BillingSummary summary = runTask(s.repo->getBillingSummary(s.school.schoolId));
        EXPECT_EQ(summary.pendingCount(), e.pending);
        EXPECT_EQ(summary.overdueCount(), e.overdue);
        EXPECT_DOUBLE_EQ(summary.overdueAmount(), e.overdueAmount);
        EXPECT_DOUBLE_EQ(summary.totalOutstanding(), e.open + e.overdueAmount);
        double listed = 0;
        const QList<FeeAssignmentWithDetails> overdue = runTask(s.repo->getOverdueAssignments(s.school.schoolId));
        for (const FeeAssignmentWithDetails &line : overdue)
            listed += line.owed();
        // The list and the summary must agree on the number of lines too; matching sums alone
        // would not reveal an extra line that owes 0.
        EXPECT_EQ(overdue.size(), e.overdue);
        EXPECT_DOUBLE_EQ(listed, e.overdueAmount);
        EXPECT_DOUBLE_EQ(families::outstandingTotal(runTask(s.repo->getAssignmentsForFamily(family))),
                         e.open + e.overdueAmount);
    };

    // This school lives through the whole loop and collects every row, while each row is also
    // checked alone in a school of its own. The combined check catches payments of one line being
    // taken off another.
    SignedIn all;
    const QString allFamily = addFamily(all.school.schoolId, QStringLiteral("Dube"));
    const QString allChild = addChild(all.school.schoolId, all.school.classId, allFamily, "Kid", "2020-01-01");
    Expected together;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SignedIn s;
        const QString family = addFamily(s.school.schoolId, QStringLiteral("Botha"));
        const QString child = addChild(s.school.schoolId, s.school.classId, family, "Kid", "2020-01-01");
        bill(s.school, child, row);
        // The overdue count doubles as the switch for where the owed amount goes. The row owing
        // 350 has a count of 1, so it gives `open` 0 and `overdueAmount` 350; the row owing 300
        // has 0 and gives the reverse.
        const Expected e{row.pending, row.overdue, row.overdue ? 0 : row.owed, row.overdue ? row.owed : 0};
        check(s, family, e);
        bill(all.school, allChild, row);
        together.pending += e.pending;
        together.overdue += e.overdue;
        together.open += e.open;
        together.overdueAmount += e.overdueAmount;
    }
    SCOPED_TRACE("every line in one school");
    // The rows add up to 2 pending and 2 overdue lines, with 1300 open and 749.5 overdue, so
    // 2049.5 outstanding.
    check(all, allFamily, together);
}

// Records a payment on top of earlier ones and checks the status the line ends up with, the stored
// payment and the order of the list. The status must follow from the sum of all payments on the
// line, not from the latest one.
TEST(BillingRepository, PaymentSetsPaidOrPartialByTheLinesPayments)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    const QString child = addChild(sid, s.school.classId, std::nullopt, QStringLiteral("Kid"), "2020-01-01");
    struct Case {
        const char *what;
        const char *status;
        QList<double> earlier; // oldest first; read back newest first
        double amount;
        double finalAmount;
        FeeAssignmentStatus expected;
    };
    // 400 and 600 reach 1000, so the line is paid; 400 and 500 leave it partial; 400 and 1200
    // overshoot and still count as paid. An overdue line turns partial with its first part
    // payment. The last row sums to 60.59 of 60.60, so any tolerance for rounding must stay below
    // one cent.
    const Case cases[] = {
        {"earlier 400, then 600 of 1000", "pending", {400}, 600, 1000, FeeAssignmentStatus::paid},
        {"earlier 400, then 500 of 1000", "pending", {400}, 500, 1000, FeeAssignmentStatus::partial},
        {"earlier 400, then 1200 of 1000", "pending", {400}, 1200, 1000, FeeAssignmentStatus::paid},
        {"part of an overdue line", "overdue", {}, 100, 1000, FeeAssignmentStatus::partial},
        // Summed as doubles newest first these fall short of the final amount by a hair.
        {"30.30, 20.20, then 10.10 of 60.60", "pending", {30.30, 20.20}, 10.10, 60.60, FeeAssignmentStatus::paid},
        {"0.10, 0.20, then 0.70 of 1.00", "pending", {0.10, 0.20}, 0.70, 1.00, FeeAssignmentStatus::paid},
        {"3 x 33.33 of 99.99", "partial", {33.33, 33.33}, 33.33, 99.99, FeeAssignmentStatus::paid},
        {"a cent short", "pending", {30.30, 20.20}, 10.09, 60.60, FeeAssignmentStatus::partial},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = addLine(addFee(sid, QDate::currentDate()), child, c.finalAmount, c.status);
        // Gives the earlier payments fixed times on successive days, padded to two digits to keep
        // the timestamp valid. They have to lie before the moment the new payment is recorded, or
        // the check for the latest payment first would fail.
        int day = 1;
        for (double amount : c.earlier)
            serviceInsert(QStringLiteral("payments"),
                          {{"fee_assignment_id", line},
                           {"amount", amount},
                           {"method", "cash"},
                           {"paid_at", QStringLiteral("2026-01-%1T10:00:00Z").arg(day++, 2, 10, QLatin1Char('0'))}});
        // The call is handed only the new amount and the line's final amount. For 600 of 1000 to
        // end as paid, the repository has to take the earlier 400 into account itself.
        const Payment payment = runTask(s.repo->recordPayment(line, PaymentMethod::payfast, QStringLiteral("note"),
                                                              std::nullopt, c.amount, c.finalAmount));
        // Holds for the overpayment too: 1200 is kept as 1200 and not cut down to the 600 still
        // open.
        EXPECT_DOUBLE_EQ(payment.amount(), c.amount) << "stored as given";
        EXPECT_EQ(payment.method(), PaymentMethod::payfast);
        // Reads the row through the service helper, so the check sees what was stored and not what
        // the repository reports. The final amount must be untouched by the payment.
        const QJsonArray stored = serviceSelect(QStringLiteral("fee_assignments?id=eq.") + line);
        EXPECT_EQ(stored.at(0)[QStringLiteral("status")].toString(), wireString(c.expected));
        EXPECT_DOUBLE_EQ(stored.at(0)[QStringLiteral("final_amount")].toDouble(), c.finalAmount);
        const QList<Payment> payments = runTask(s.repo->getPaymentsForAssignment(line));
        ASSERT_EQ(payments.size(), c.earlier.size() + 1);
        EXPECT_EQ(payments.first().id(), payment.id()) << "latest payment first";
        const QJsonArray row = serviceSelect(QStringLiteral("payments?id=eq.") + payment.id());
        // The call passes no staff id, so the recorder has to come from the signed-in user.
        EXPECT_EQ(row.at(0)[QStringLiteral("recorded_by")].toString(), s.school.staff.id);
        EXPECT_EQ(row.at(0)[QStringLiteral("notes")].toString(), "note");
    }
}

// A payment recorded here reads back at the local time it was recorded,
// though the stand-in, as the hosted service, answers in UTC.
TEST(BillingRepository, APaymentReadsBackAtTheLocalTimeItWasRecorded)
{
    SignedIn s;
    const QString child = addChild(s.school.schoolId, s.school.classId, std::nullopt, QStringLiteral("Kid"),
                                   "2020-01-01");
    // POSIX zone strings count west as positive, so "<+13>-13" is thirteen hours ahead of UTC and
    // "<-11>11" is eleven behind. With offsets this large on both sides, a time left in UTC is
    // hours away from the wall clock.
    for (const char *zone : {"<+13>-13", "<-11>11", "<+02>-2"}) {
        SCOPED_TRACE(zone);
        // Stays in force to the end of the iteration, so recording, reading back and the local
        // times compared all use the same zone.
        const ZoneGuard inZone(zone);
        const QString line = addLine(addFee(s.school.schoolId, QDate::currentDate()), child, 1000, "pending");
        // Taken on both sides of the call because the minute may turn while it runs; the time read
        // back may match either one.
        const QDateTime before = QDateTime::currentDateTime();
        runTask(s.repo->recordPayment(line, PaymentMethod::eft, std::nullopt, std::nullopt, 100, 1000));
        const QDateTime after = QDateTime::currentDateTime();
        const QList<Payment> payments = runTask(s.repo->getPaymentsForAssignment(line));
        ASSERT_EQ(payments.size(), 1);
        const QDateTime paidAt = payments.first().paidAt();
        // Compares the text of date and minute, since two `QDateTime` values are equal when they
        // name the same instant in different zones. A value still in UTC would pass an equality
        // check but not this one.
        const auto wallClock = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
        EXPECT_EQ(paidAt.timeSpec(), Qt::LocalTime);
        EXPECT_TRUE(wallClock(paidAt) == wallClock(before) || wallClock(paidAt) == wallClock(after))
            << wallClock(paidAt).toStdString() << " recorded at " << wallClock(before).toStdString();
    }
}

// Replaces the rules several times and reads them after each step, including one replacement that
// the backend refuses and one with an empty list.
TEST(BillingRepository, SiblingRulesAreReplacedWithoutAGapAndKeptOnFailure)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    // Reads the rules afresh on each call and writes them as "rank:percent" in the order returned.
    // The expectations below therefore also check that the highest rank comes first.
    const auto ladder = [&] {
        QStringList out;
        for (const SiblingDiscountRule &r : runTask(s.repo->getSiblingDiscountRules(sid)))
            out << QStringLiteral("%1:%2").arg(r.siblingRank()).arg(r.discountPct());
        return out;
    };
    runTask(s.repo->upsertSiblingDiscountRules({{1, 0.0}, {2, 10.0}}, sid));
    EXPECT_EQ(ladder(), (QStringList{"2:10", "1:0"}));
    // The new list replaces the old one as a whole: rank 1 goes away, rank 2 moves from 10 to 15
    // and rank 3 is added.
    runTask(s.repo->upsertSiblingDiscountRules({{2, 15.0}, {3, 20.0}}, sid));
    EXPECT_EQ(ladder(), (QStringList{"3:20", "2:15"}));

    // A refused insert leaves the rules as they were.
    EXPECT_THROW(runTask(s.repo->upsertSiblingDiscountRules({{2, 150.0}}, sid)), platform::core::BackendError);
    EXPECT_EQ(ladder(), (QStringList{"3:20", "2:15"}));

    // An empty list is a valid replacement and clears the school's rules.
    runTask(s.repo->upsertSiblingDiscountRules({}, sid));
    EXPECT_TRUE(ladder().isEmpty());
}

// When the old rules cannot be removed, the new ones are taken back: two rules
// of one rank would make the discount depend on the order of the list.
TEST(BillingRepository, SiblingRulesStandWhenTheOldOnesCannotBeRemoved)
{
    // Builds the scope by hand instead of using `SignedIn`, because the transport has to be in the
    // options before the scope is made.
    const StaffSchool school = freshStaffSchool(QStringLiteral("super_admin"));
    auto transport = std::make_shared<RewritingTransport>();
    AppTestScope::Options options;
    options.transport = transport;
    AppTestScope scope(options);
    signIn(scope, school.staff);
    auto repo = scope.container().read(billingRepositoryProvider);
    const QString sid = school.schoolId;
    // Stores the old rules while the transport has no answer set, so this first replacement goes
    // through.
    runTask(repo->upsertSiblingDiscountRules({{2, 10.0}, {3, 15.0}}, sid));

    // Only the delete of the old rules (the one that keeps the new ids) is refused.
    transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Matches on the `id=not.in` filter and not on the table alone. The delete that takes the
        // new rules back must still get through, or the old and new ones would remain together.
        if (RewritingTransport::isTable(request, "DELETE", QStringLiteral("sibling_discount_rules")) &&
            request.url.query(QUrl::FullyDecoded).contains(QStringLiteral("id=not.in")))
            return RewritingTransport::jsonResponse(
                403, R"({"code":"42501","message":"permission denied for table sibling_discount_rules"})");
        return std::nullopt;
    };
    EXPECT_THROW(runTask(repo->upsertSiblingDiscountRules({{2, 20.0}, {3, 25.0}}, sid)), platform::core::BackendError);

    QStringList ladder;
    // Read with the service helper, which shows the table as it stands. Had the new rules stayed,
    // ranks 2 and 3 would each appear twice, with 10 and 20 for rank 2.
    for (const QJsonValue &row :
         serviceSelect("sibling_discount_rules?select=sibling_rank,discount_pct&order=sibling_rank"
                       "&school_id=eq." +
                       sid))
        ladder << QStringLiteral("%1:%2").arg(row["sibling_rank"].toInt()).arg(row["discount_pct"].toDouble());
    EXPECT_EQ(ladder, (QStringList{"2:10", "3:15"}));
}

// Walks through the plain writes of settings, fee templates, families and parents in one school,
// reading back after them. Later counts depend on the earlier steps, so the order matters.
TEST(BillingRepository, SettingsTemplatesAndFamilies)
{
    SignedIn s;
    const QString sid = s.school.schoolId;
    {
        // A school without stored settings gets the defaults when online as well, but here that is
        // a normal answer and must not be logged.
        LogCapture log;
        const BillingSettings defaults = runTask(s.repo->getBillingSettings(sid));
        EXPECT_EQ(defaults.dueDay(), 7);
        EXPECT_EQ(defaults.paymentReferencePrefix(), "SCH");
        EXPECT_TRUE(log.lines().isEmpty());
    }
    BillingSettings::Fields fields;
    fields.schoolId = sid;
    fields.dueDay = 25;
    fields.bankName = QStringLiteral("Bank");
    runTask(s.repo->upsertBillingSettings(BillingSettings(fields)));
    fields.dueDay = 26;
    // The second write for the same school must update the stored settings and return the new due
    // day, 26 instead of 25.
    const BillingSettings stored = runTask(s.repo->upsertBillingSettings(BillingSettings(fields)));
    EXPECT_EQ(stored.dueDay(), 26);
    EXPECT_EQ(runTask(s.repo->getBillingSettings(sid)).bankName(), "Bank");

    const FeeTemplate b = runTask(s.repo->createFeeTemplate(sid, s.school.classId, QStringLiteral("B"), 10,
                                                            FeeType::onceOff, FeeCategory::extra, true));
    EXPECT_EQ(b.className().has_value(), true);
    runTask(s.repo->createFeeTemplate(sid, std::nullopt, QStringLiteral("A"), 10, FeeType::recurring,
                                      FeeCategory::tuition, false));
    const FeeTemplate c = runTask(s.repo->createFeeTemplate(sid, std::nullopt, QStringLiteral("C"), 10,
                                                            FeeType::recurring, FeeCategory::tuition, false));
    // Changes class, amount, type, category and the active flag in one call. The last argument
    // switches the template off, which moves it to the end of the list checked below.
    const FeeTemplate changed = runTask(s.repo->updateFeeTemplate(c.id(), s.school.classId, QStringLiteral("C"), 12.5,
                                                                  FeeType::onceOff, FeeCategory::onceOff, true, false));
    EXPECT_FALSE(changed.isActive());
    EXPECT_EQ(changed.category(), FeeCategory::onceOff);
    EXPECT_EQ(changed.classId(), s.school.classId);
    QStringList names;
    for (const FeeTemplate &t : runTask(s.repo->getFeeTemplates(sid)))
        names << t.name();
    // B and A are active and come first in descending name order. C would lead by name, but it is
    // inactive and so comes last.
    EXPECT_EQ(names, (QStringList{"B", "A", "C"})) << "active first, each by name Z to A";
    runTask(s.repo->deleteFeeTemplate(b.id()));
    EXPECT_EQ(runTask(s.repo->getFeeTemplates(sid)).size(), 2);

    const Family created = runTask(s.repo->createFamily(QStringLiteral("Nel"), sid));
    EXPECT_FALSE(created.notes().has_value());
    runTask(s.repo->updateFamily(QStringLiteral("Nel"), created.id(), QStringLiteral("note")));
    // The note was set by the update before this one, so passing no note has to clear it and not
    // leave it as it was.
    const Family cleared = runTask(s.repo->updateFamily(QStringLiteral("Nel-Smit"), created.id(), std::nullopt));
    EXPECT_EQ(cleared.displayName(), "Nel-Smit");
    EXPECT_FALSE(cleared.notes().has_value());
    const QString child = addChild(sid, s.school.classId, std::nullopt, QStringLiteral("Kid"), "2020-01-01");
    // Links an existing child that was created without a family; the child count of 1 below
    // depends on this step.
    runTask(s.repo->assignChildToFamily(child, created.id()));
    // The call passes a single flag, yet the new parent must come back as primary, billing and
    // emergency contact.
    const ParentRecord parent = runTask(s.repo->createParentRecord(
        sid, created.id(), QStringLiteral("Ma"), std::nullopt, QStringLiteral("082"), QStringLiteral("mother"), true));
    EXPECT_TRUE(parent.isPrimaryContact());
    EXPECT_TRUE(parent.isBillingContact());
    EXPECT_TRUE(parent.isEmergencyContact());
    const QList<Family> families = runTask(s.repo->getFamilies(sid));
    ASSERT_EQ(families.size(), 1);
    EXPECT_EQ(families[0].childCount(), 1);
    EXPECT_EQ(families[0].parentCount(), 1);

    // A refused write reaches the caller: teachers may not create families.
    SignedIn teacher(QStringLiteral("teacher"));
    EXPECT_THROW(runTask(teacher.repo->createFamily(QStringLiteral("X"), teacher.school.schoolId)),
                 platform::core::BackendError);
}

// Reads the provider before and after the signed-in state has loaded. An early read must complete
// with an empty list, not fail or wait.
TEST(BillingRepository, FamiliesProviderIsEmptyUntilTheSignedInStateHasLoaded)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    addFamily(school.schoolId, QStringLiteral("Dlamini"));
    AppTestScope scope;
    signIn(scope, school.staff);

    // First read: the signed-in state is still loading.
    EXPECT_TRUE(runTask(scope.container().future(billing::familiesProvider)).isEmpty());
    // Waits for the signed-in state to finish loading and makes sure there is one, since the
    // second read of the families depends on it.
    ASSERT_TRUE(runTask(scope.container().future(authNotifierProvider)).has_value());
    // Drops the empty result of the first read so that the next one runs the provider again, this
    // time with the signed-in state in place.
    scope.container().invalidate(billing::familiesProvider);
    const QList<Family> families = runTask(scope.container().future(billing::familiesProvider));
    ASSERT_EQ(families.size(), 1);
    EXPECT_EQ(families[0].displayName(), "Dlamini");
}
