// Money that holds whoever writes it: what each role may do to a line of
// each status over REST, a month billed once by two runs at the same time, a
// payment whose answer is lost recorded once, a month whose fee's answer is
// lost billed by the next run, totals from rounded parts, one overdue rule,
// the pills that list a line, and writes that change nothing reported as
// refused.
#include "app/data/models/line_amounts.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/billing/billing_providers.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"
#include "platform/core/write_refused.h"
#include "shared/rand_format.h"
#include "tests/app/support/staff_school.h"
#include "tests/reliability/fault_proxy.h"
#include "tests/support/run_task.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// A signed-in session at a school of its own. Members are built in declaration order, so the
// school and its staff exist before the scope that signs them in, and the repository is read from
// that scope's container, so its calls run under the role given.
struct Manager {
    StaffSchool school;
    AppTestScope scope;
    std::shared_ptr<BillingRepository> repo;

    // A caller that needs its requests to pass through a proxy hands in its own options; otherwise
    // the scope's defaults apply.
    explicit Manager(const QString &role = QStringLiteral("admin"), AppTestScope::Options options = {})
        : school(freshStaffSchool(role)), scope(std::move(options))
    {
        signIn(scope, school.staff);
        repo = scope.container().read(billingRepositoryProvider);
    }
};

// Inserted with serviceInsert rather than the repository under test, so the setup is the same for
// a role that may not manage fees. The default due date lies ten days ahead, which keeps a line
// from being past due unless a test passes an earlier date.
QString feeOf(const QString &schoolId, const QDate &due = QDate::currentDate().addDays(10))
{
    return serviceInsert(QStringLiteral("fees"),
                         {{"school_id", schoolId}, {"name", "Tuition"}, {"due_date", due.toString(Qt::ISODate)}})
        .value("id")
        .toString();
}

// A line of its own fee; partial and paid lines get the payments their status says.
QString lineOf(const QString &schoolId, const QString &child, double base, const QString &status,
               const QDate &due = QDate::currentDate().addDays(10))
{
    // The due date sits on the fee and not on the line, so a fee for each line lets one child have
    // lines with different due dates.
    const QString id = serviceInsert(QStringLiteral("fee_assignments"),
                                     {{"fee_id", feeOf(schoolId, due)},
                                      {"child_id", child},
                                      {"base_amount", base},
                                      {"discount_pct", 0},
                                      {"final_amount", base},
                                      {"status", status}})
                           .value("id")
                           .toString();
    // Keeps the stored status and the payments in agreement: with a base of 500, a partial line
    // gets one payment of 250 and a paid line one of 500. Pending, overdue and cancelled lines get
    // none, which the payment counts in the role test rely on.
    if (status == QLatin1String("partial") || status == QLatin1String("paid"))
        serviceInsert(QStringLiteral("payments"),
                      {{"fee_assignment_id", id},
                       {"amount", status == QLatin1String("paid") ? base : base / 2},
                       {"method", "cash"}});
    return id;
}

// Reads the stored row again on each call, so a test compares what the backend holds and not what
// the repository reported. The line must exist, as the first row is taken without a check.
QString statusOf(const QString &line)
{
    return serviceSelect(QStringLiteral("fee_assignments?id=eq.") + line).at(0)["status"].toString();
}

int paymentsOf(const QString &line)
{
    return int(serviceSelect(QStringLiteral("payments?select=id&fee_assignment_id=eq.") + line).size());
}

// A session whose requests go through proxy.
AppTestScope::Options through(const reliability::FaultProxy &proxy)
{
    // Only the port is taken from the proxy, so the proxy must already be listening and must
    // outlive the session. The tests declare it before their Manager, which destroys it after.
    AppTestScope::Options options;
    options.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    return options;
}

// Runs the task to its end and drops its value. Only a ZumbelError counts as a refusal; any other
// exception passes through and fails the test, so a crash of another kind is not mistaken for a
// rule that held.
template<typename T>
bool succeeds(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        return true;
    } catch (const platform::core::ZumbelError &) {
        return false;
    }
}

} // namespace

TEST(BillingMoneyRules, WhatEachRoleMayDoToALineOfEachStatusOverRest)
{
    struct Role {
        const char *role;
        bool manages;
    };
    const QStringList statuses = {"pending", "partial", "overdue", "paid", "cancelled"};
    for (const Role &role :
         {Role{"super_admin", true}, Role{"admin", true}, Role{"headmaster", false}, Role{"teacher", false}}) {
        // A new school for each role, so lines made for one role are not in the school of the
        // next.
        Manager m(QString::fromLatin1(role.role));
        const QString sid = m.school.schoolId;
        const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
        for (const QString &status : statuses) {
            SCOPED_TRACE(std::string(role.role) + " / " + status.toStdString());
            // Recording a payment: open lines only, never a cancelled or settled one.
            const QString paid = lineOf(sid, child, 500, status);
            // Partial and paid lines start with one payment and the others with none, so the check
            // below compares against this count and not a fixed number.
            const int before = paymentsOf(paid);
            // Gives six allowed cases out of twenty: two managing roles times pending, partial and
            // overdue.
            const bool payAllowed = role.manages && status != "paid" && status != "cancelled";
            // The amount fits every open line: a partial line of 500 already has 250 paid, so 100
            // more makes 350 and the payment cannot be refused for being too large.
            EXPECT_EQ(succeeds(m.repo->recordPayment(paid, PaymentMethod::cash, std::nullopt, std::nullopt, 100, 500)),
                      payAllowed);
            // Checked apart from the call's outcome, so a refused call that still stored a row
            // fails, and so does a successful one that stored nothing.
            EXPECT_EQ(paymentsOf(paid), before + (payAllowed ? 1 : 0));
            if (status == "cancelled") {
                EXPECT_EQ(statusOf(paid), "cancelled") << "a cancelled line stays cancelled";
            }

            // Cancelling: a line with payments keeps them and its status.
            const QString cancelled = lineOf(sid, child, 500, status);
            // Tested on a second line, because the first may have just gained a payment, which
            // would change the answer.
            const bool hasPayments = status == "partial" || status == "paid";
            // An already cancelled line has no payments here, so a manager cancelling it again is
            // expected to succeed.
            const bool cancelAllowed = role.manages && !hasPayments;
            EXPECT_EQ(succeeds(m.repo->updateAssignmentStatus(cancelled, FeeAssignmentStatus::cancelled)),
                      cancelAllowed);
            EXPECT_EQ(statusOf(cancelled), cancelAllowed ? QStringLiteral("cancelled") : status);
        }
    }
}

TEST(BillingMoneyRules, StatusFollowsThePaymentsInWholeCents)
{
    Manager m;
    const QString sid = m.school.schoolId;
    const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
    // Amounts such as 60.60 have no exact binary form, so a sum of doubles need not equal the
    // total it should settle. In cents the payments are 2020 + 1010 + 3030 = 6060, which matches
    // exactly.
    const QString line = lineOf(sid, child, 60.60, QStringLiteral("pending"));
    for (double amount : {20.20, 10.10})
        serviceInsert(QStringLiteral("payments"), {{"fee_assignment_id", line}, {"amount", amount}, {"method", "eft"}});
    EXPECT_EQ(statusOf(line), "partial") << "the backend sets it from the payments";
    // A status written by hand that the payments do not bear out.
    runTask(m.repo->updateAssignmentStatus(line, FeeAssignmentStatus::paid));
    // The call above must finish without an error, yet the status remains what the payments give:
    // 3030 of 6060 cents are paid, so the line is still partial.
    EXPECT_EQ(statusOf(line), "partial");
    serviceInsert(QStringLiteral("payments"), {{"fee_assignment_id", line}, {"amount", 30.30}, {"method", "eft"}});
    EXPECT_EQ(statusOf(line), "paid") << "20.20 + 10.10 + 30.30 settles 60.60";
    // No payment on a line settled by hand without any.
    const QString open = lineOf(sid, child, 80, QStringLiteral("pending"));
    // Unlike the part-paid line above, this one has no payment at all, so marking it paid is
    // refused outright and the status is left alone.
    EXPECT_FALSE(succeeds(m.repo->updateAssignmentStatus(open, FeeAssignmentStatus::paid)));
    EXPECT_EQ(statusOf(open), "pending");
}

TEST(BillingMoneyRules, LineTotalsAreTheBaseLessTheRoundedDiscount)
{
    // The expected figures are whole cents, so they compare exactly, with no tolerance for
    // floating point.
    struct Row {
        double base;
        double pct;
        long long discountCents;
        long long totalCents;
    };
    // Only the discount is rounded, half a cent going up, and the total is what remains. For 0.05
    // at 50% the discount is 2.5 cents, rounded to 3, which leaves 2; rounding both halves would
    // give 3 and 3, one cent more than the base. For 333.33 at 20% it is 6666.6, rounded to 6667,
    // which leaves 26666.
    const Row rows[] = {
        {1234.50, 15, 18518, 104932}, // 185.175 rounds up; 1049.325 would round to 1049.33
        {2000, 10, 20000, 180000},    {1000, 12.5, 12500, 87500}, {99.99, 33.33, 3333, 6666}, {0.05, 50, 3, 2},
        {1500, 0, 0, 150000},         {333.33, 20, 6667, 26666},
    };
    Manager m;
    const QString sid = m.school.schoolId;
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 at %2%").arg(row.base).arg(row.pct).toStdString());
        const LineAmounts amounts = LineAmounts::of(row.base, row.pct);
        EXPECT_EQ(amounts.discountCents, row.discountCents);
        EXPECT_EQ(amounts.totalCents, row.totalCents);
        // The three figures must add up to the cent, or an invoice that shows base, discount and
        // total would contradict itself.
        EXPECT_EQ(amounts.baseCents - amounts.discountCents, amounts.totalCents);
        // The stand-in stores the same total whatever total it is sent.
        const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Kid"), "2020-01-01");
        // The total sent is deliberately unrounded: 1234.50 at 15% sends about 1049.325, and the
        // stored value must still come to 104932 cents.
        const QJsonObject stored = serviceInsert(QStringLiteral("fee_assignments"),
                                                 {{"fee_id", feeOf(sid)},
                                                  {"child_id", child},
                                                  {"base_amount", row.base},
                                                  {"discount_pct", row.pct},
                                                  {"final_amount", row.base * (1 - row.pct / 100)},
                                                  {"status", "pending"}});
        // The stored amount comes back as a double, so it is turned into whole cents before the
        // comparison.
        EXPECT_EQ(wholeCents(stored.value("final_amount").toDouble()), row.totalCents);
    }
}

TEST(BillingMoneyRules, TwoGenerationsOfOneMonthAtOnceBillItOnce)
{
    Manager first(QStringLiteral("super_admin"));
    const QString sid = first.school.schoolId;
    AppTestScope second;
    signIn(second, first.school.staff);
    // The second session has its own container and so reads its repository from there, while both
    // sign in as the same staff member at the same school. The runs can then only meet in the
    // backend.
    auto otherRepo = second.container().read(billingRepositoryProvider);
    const QString family = addFamily(sid, QStringLiteral("Family"));
    for (const char *born : {"2019-01-01", "2021-01-01", "2023-01-01"})
        addChild(sid, first.school.classId, family, QStringLiteral("Kid"), born);
    const QString templateId = serviceInsert(QStringLiteral("fee_templates"),
                                             {{"school_id", sid}, {"name", "Tuition"}, {"base_amount", 1000}})
                                   .value("id")
                                   .toString();
    // Both runs are given this same list, so they try to bill the same template for the same three
    // children.
    const QList<FeeTemplate> templates = runTask(first.repo->getFeeTemplates(sid));
    ASSERT_EQ(templates.size(), 1);
    ASSERT_EQ(templates.first().id(), templateId);

    // Both runs on the loop together: their requests interleave.
    struct Run {
        // Stays empty unless the run finishes without an error, so a failed run cannot pass for
        // one that made no lines.
        std::optional<int> count;
        std::exception_ptr error;
        bool done = false;
    };
    Run a, b;
    // Wraps a run so that its outcome lands in a Run instead of being thrown. The Run is held by
    // reference and written after suspension, so it must outlive the coroutine; the task is taken
    // by value and lives in the coroutine's frame.
    auto start = [](QCoro::Task<BillingRepository::GenerationResult> task, Run &run) -> QCoro::Task<void> {
        try {
            run.count = (co_await std::move(task)).created;
        } catch (...) {
            run.error = std::current_exception();
        }
        // Set on success and on failure alike, otherwise a run that threw would keep the wait
        // below going until its time limit.
        run.done = true;
    };
    const QDate month(2026, 3, 1);
    // A QCoro task starts when it is called and goes on until it first has to wait, so both runs
    // are under way before the event loop turns. Using runTask here would finish the first run
    // before the second began, and nothing would compete.
    auto runA = start(first.repo->generateInvoices(month, QDate(2026, 3, 7), sid, templates), a);
    auto runB = start(otherRepo->generateInvoices(month, QDate(2026, 3, 7), sid, templates), b);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done; }, std::chrono::seconds(30)));
    EXPECT_FALSE(a.error) << platform::core::errorText(a.error).toStdString();
    EXPECT_FALSE(b.error) << platform::core::errorText(b.error).toStdString();
    // How the lines split between the runs depends on timing, for example 3 and 0 or 2 and 1, so
    // only the sum is fixed. A missing count adds -1 and so cannot go unnoticed.
    EXPECT_EQ(a.count.value_or(-1) + b.count.value_or(-1), 3) << "each line counted by the run that made it";
    const QJsonArray fees = serviceSelect(QStringLiteral("fees?select=id&school_id=eq.") + sid);
    // The month's fee must not be doubled either; if each run made its own, the lines could be
    // spread over two fees.
    ASSERT_EQ(fees.size(), 1);
    EXPECT_EQ(
        serviceSelect(QStringLiteral("fee_assignments?select=id&fee_id=eq.") + fees.at(0)["id"].toString()).size(), 3);
}

TEST(BillingMoneyRules, APaymentWhoseAnswerIsLostIsRecordedOnce)
{
    // The proxy stands in front of the backend's port, and the session below is pointed at the
    // proxy. It is armed only once the sign-in and the setup are done, so the fault falls on the
    // payment.
    reliability::FaultProxy proxy(quint16(QUrl(backend().apiUrl).port()));
    Manager m(QStringLiteral("admin"), through(proxy));
    const QString sid = m.school.schoolId;
    const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
    const QString line = lineOf(sid, child, 400, QStringLiteral("pending"));

    // The backend stores the payment, then the connection drops before its
    // answer: the network layer may send it again, or the user presses again.
    proxy.arm(reliability::FaultProxy::OneShot::Cut);
    // Chosen once, outside the lambda, so every press sends the same id and the backend can
    // recognise the payment. An id made anew on each press would turn the second one into another
    // payment of 400.
    const QString paymentId = platform::core::newUuidV4();
    auto press = [&] {
        return m.repo->recordPayment(line, PaymentMethod::eft, std::nullopt, std::nullopt, 400, 400, paymentId);
    };
    // Either outcome is accepted for the first press: it succeeds if the request was sent again
    // underneath, and fails if the lost answer reached the caller. Only a failure calls for a
    // second press.
    if (!succeeds(press())) {
        EXPECT_TRUE(succeeds(press())) << "pressing again finds the payment stored";
    }
    // Shows that the connection really was cut; without this the test would also pass if no fault
    // had happened.
    EXPECT_EQ(proxy.takeTriggered(), reliability::FaultProxy::OneShot::Cut);
    EXPECT_EQ(paymentsOf(line), 1);
    EXPECT_EQ(statusOf(line), "paid");
}

TEST(BillingMoneyRules, AFeeWhoseAnswerIsLostIsBilledByTheNextRun)
{
    reliability::FaultProxy proxy(quint16(QUrl(backend().apiUrl).port()));
    Manager m(QStringLiteral("super_admin"), through(proxy));
    const QString sid = m.school.schoolId;
    const QString family = addFamily(sid, QStringLiteral("Family"));
    QStringList children;
    for (const char *born : {"2019-01-01", "2021-01-01", "2023-01-01"})
        children << addChild(sid, m.school.classId, family, QStringLiteral("Kid"), born);
    serviceInsert(QStringLiteral("fee_templates"), {{"school_id", sid}, {"name", "Tuition"}, {"base_amount", 1000}});
    const QList<FeeTemplate> templates = runTask(m.repo->getFeeTemplates(sid));
    // Builds a new task with the same arguments on each call, so the three runs below differ only
    // in what the backend already holds.
    const auto generate = [&] {
        // Billed on the month's first day: the next run bills under the month's fee.
        return m.repo->generateInvoices(QDate(2026, 5, 1), QDate(2026, 5, 7), sid, templates, QDate(2026, 5, 1));
    };
    // Collects the child of every line under every fee of the school. Duplicates are kept, so a
    // child billed twice, or under two fees, makes the list differ from the expected one.
    const auto lines = [&] {
        QStringList billed;
        for (const QJsonValue &fee : serviceSelect(QStringLiteral("fees?select=id&school_id=eq.") + sid))
            for (const QJsonValue &line :
                 serviceSelect(QStringLiteral("fee_assignments?select=child_id&fee_id=eq.") + fee["id"].toString()))
                billed << line["child_id"].toString();
        std::sort(billed.begin(), billed.end());
        return billed;
    };

    // The backend stores the fee, then the connection drops before its
    // answer and stays down, so sending it again fails too: the run ends
    // there, "Error" on the screen.
    proxy.setKiller([&proxy] { proxy.setDown(true); });
    // The killer is set first because it is what takes the proxy down when this shot fires. It
    // stays down until setDown(false), so unlike a single cut, no repeated request can rescue the
    // run.
    proxy.arm(reliability::FaultProxy::OneShot::KillAfterApply);
    EXPECT_FALSE(succeeds(generate()));
    EXPECT_EQ(proxy.takeTriggered(), reliability::FaultProxy::OneShot::KillAfterApply);
    // The session still goes through the proxy, so it has to be up again before the next run.
    proxy.setDown(false);
    // Confirms the half-finished state the next run must cope with: a stored fee with no lines. A
    // run that took the fee's presence to mean the month was billed would leave all three children
    // without a line.
    ASSERT_EQ(serviceSelect(QStringLiteral("fees?select=id&school_id=eq.") + sid).size(), 1);
    EXPECT_TRUE(lines().isEmpty());

    // Generate again: every child once, under the fee already stored, and counted.
    EXPECT_EQ(runTask(generate()).created, 3);
    // Ids are not created in sorted order, and lines() returns them sorted, so both sides need the
    // same order to compare equal.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(lines(), children);
    EXPECT_EQ(serviceSelect(QStringLiteral("fees?select=id&school_id=eq.") + sid).size(), 1);
    // The third run finds both the fee and its lines, so it has nothing to create, and the lines
    // stay as they were.
    EXPECT_EQ(runTask(generate()).created, 0) << "a billed month is billed once";
    EXPECT_EQ(lines(), children);
}

// Stored status, due date and pill: whether the pill lists the line. A
// part-paid line past its due date shows as overdue and is part-paid, so
// both pills list it.
TEST(BillingMoneyRules, WhichPillsListALine)
{
    Manager m;
    const QString sid = m.school.schoolId;
    const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
    const QDate today = QDate::currentDate();
    // Due dates are offsets from today, so the expectations hold on whatever day the test runs.
    struct Row {
        const char *stored;
        int dueInDays;
        QList<FeeAssignmentStatus> pills; // the pills that list it
    };
    using S = FeeAssignmentStatus;
    const Row rows[] = {
        {"pending", 5, {S::pending}}, {"pending", -3, {S::overdue}},
        {"partial", 5, {S::partial}}, {"partial", -2, {S::partial, S::overdue}},
        {"paid", -4, {S::paid}},      {"overdue", 5, {S::overdue}},
        {"cancelled", -1, {}},
    };
    // Maps each line's id to the row it came from. The pointers refer into rows, which must stay
    // in scope as long as the map. All seven lines belong to one school, so each query has to pick
    // its own out of the full mix.
    QMap<QString, const Row *> byLine;
    for (const Row &row : rows)
        byLine.insert(lineOf(sid, child, 100, QString::fromLatin1(row.stored), today.addDays(row.dueInDays)), &row);
    // A cancelled line is expected under none of these four pills, hence its empty list above.
    for (S pill : {S::pending, S::overdue, S::partial, S::paid}) {
        QSet<QString> listed;
        for (const FeeAssignmentWithDetails &line : runTask(m.repo->getFeeAssignments(sid, pill)))
            listed.insert(line.id());
        // Goes through the lines that were made and not those that were listed, so a line missing
        // from a pill fails as surely as one that should not be there.
        for (auto it = byLine.cbegin(); it != byLine.cend(); ++it) {
            SCOPED_TRACE(QStringLiteral("%1, due in %2 days, pill %3")
                             .arg(QString::fromLatin1(it.value()->stored))
                             .arg(it.value()->dueInDays)
                             .arg(wireString(pill))
                             .toStdString());
            EXPECT_EQ(listed.contains(it.key()), it.value()->pills.contains(pill));
        }
    }
}

TEST(BillingMoneyRules, OneOverdueRuleForListsFiltersAndFigures)
{
    Manager m;
    const QString sid = m.school.schoolId;
    const QString child = addChild(sid, m.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
    const QDate today = QDate::currentDate();
    // Two lines are overdue by their date and one by its stored status although it is due in five
    // days. The pending line due ahead and the paid line past its date are there to be left out.
    const QString pendingPast = lineOf(sid, child, 100, QStringLiteral("pending"), today.addDays(-3));
    const QString partialPast = lineOf(sid, child, 200, QStringLiteral("partial"), today.addDays(-2));
    const QString storedOverdue = lineOf(sid, child, 300, QStringLiteral("overdue"), today.addDays(5));
    const QString pendingAhead = lineOf(sid, child, 400, QStringLiteral("pending"), today.addDays(5));
    lineOf(sid, child, 500, QStringLiteral("paid"), today.addDays(-4));

    // Sorts the ids so that the comparisons test which lines come back and not their order.
    const auto ids = [](const QList<FeeAssignmentWithDetails> &lines) {
        QStringList out;
        for (const auto &line : lines)
            out << line.id();
        std::sort(out.begin(), out.end());
        return out;
    };
    QStringList overdue{pendingPast, partialPast, storedOverdue};
    std::sort(overdue.begin(), overdue.end());
    // The overdue list and the overdue filter are separate calls held to the same expected ids, so
    // a change to one rule alone shows up here.
    EXPECT_EQ(ids(runTask(m.repo->getOverdueAssignments(sid))), overdue);
    EXPECT_EQ(ids(runTask(m.repo->getFeeAssignments(sid, FeeAssignmentStatus::overdue))), overdue);
    // The pending line three days past its date must not appear, since it already counts as
    // overdue.
    EXPECT_EQ(ids(runTask(m.repo->getFeeAssignments(sid, FeeAssignmentStatus::pending))), QStringList{pendingAhead});
    EXPECT_EQ(ids(runTask(m.repo->getFeeAssignments(sid, FeeAssignmentStatus::partial))), QStringList{partialPast})
        << "part-paid, and past its due date";
    const BillingSummary summary = runTask(m.repo->getBillingSummary(sid));
    // The same three lines as in the lists: the two past their date and the one stored as overdue.
    // The past-due pending line is counted here and not under pending, which leaves one there.
    EXPECT_EQ(summary.overdueCount(), 3);
    EXPECT_EQ(summary.pendingCount(), 1);
}

TEST(BillingMoneyRules, AWriteThatChangesNoRowIsARefusal)
{
    // A headmaster reads the lines but may not change them: the backend
    // answers without error and changes nothing.
    Manager head(QStringLiteral("headmaster"));
    const QString sid = head.school.schoolId;
    const QString child = addChild(sid, head.school.classId, std::nullopt, QStringLiteral("Ava"), "2021-03-01");
    const QString line = lineOf(sid, child, 400, QStringLiteral("pending"));
    // Asks for WriteRefused itself, where succeeds would accept any ZumbelError, because the point
    // is that an update matching no row is told apart from other failures.
    EXPECT_THROW(runTask(head.repo->updateAssignmentStatus(line, FeeAssignmentStatus::cancelled)),
                 platform::core::WriteRefused);
    EXPECT_EQ(statusOf(line), "pending");
    // So is a write to a row that is not there.
    auto &client = head.scope.client();
    // Calls changedRows directly, without the repository. An update whose filter matches nothing
    // is not an error in itself, so it is changedRows that must turn the empty result into a
    // refusal.
    EXPECT_THROW(
        runTask(changedRows(client.from(QStringLiteral("fee_assignments"))
                                .update(QJsonObject{{"status", "cancelled"}})
                                .eq(QStringLiteral("id"), QStringLiteral("00000000-0000-4000-8000-000000000000")))),
        platform::core::WriteRefused);
}
