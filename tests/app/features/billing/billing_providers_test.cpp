// The billing reads: their values without a school, that they share and
// reload per entry, and how they answer offline.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using namespace platform::state;

namespace {

void signInThroughNotifier(AppTestScope &scope, const TestUser &user)
{
    runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
}

// Every read but the payments, with the value it answered.
void expectDefaults(ProviderContainer &c, const char *when)
{
    const BillingSummary summary = runTask(c.future(billingSummaryProvider));
    EXPECT_EQ(summary.totalOutstanding(), 0) << when;
    EXPECT_EQ(summary.overdueAmount(), 0) << when;
    EXPECT_EQ(summary.overdueCount(), 0) << when;
    EXPECT_EQ(summary.pendingCount(), 0) << when;
    EXPECT_TRUE(runTask(c.future(overdueAssignmentsProvider)).isEmpty()) << when;
    EXPECT_TRUE(runTask(c.future(feeAssignmentsProvider(std::nullopt))).isEmpty()) << when;
    EXPECT_TRUE(runTask(c.future(feeAssignmentsProvider(FeeAssignmentStatus::pending))).isEmpty()) << when;
    EXPECT_TRUE(runTask(c.future(siblingDiscountRulesProvider)).isEmpty()) << when;
    EXPECT_TRUE(runTask(c.future(feeTemplatesProvider)).isEmpty()) << when;
    const BillingSettings settings = runTask(c.future(billingSettingsProvider));
    EXPECT_EQ(settings.schoolId(), QString()) << when;
    EXPECT_EQ(settings.dueDay(), 7) << when;
    EXPECT_EQ(settings.gracePeriodDays(), 3) << when;
    EXPECT_EQ(settings.paymentReferencePrefix(), "SCH") << when;
    EXPECT_FALSE(settings.bankName().has_value()) << when;
}

} // namespace

TEST(BillingProviders, WithoutASchoolAnswerDefaultsAndSendNothing)
{
    CountingTransport counting;
    AppTestScope::Options options;
    options.transport = counting.transport;
    AppTestScope scope(options);
    // Before anyone signed in: the signed-in state holds no user.
    expectDefaults(scope.container(), "signed out");

    // A user without any active role has no school.
    const TestUser roleless = signUpUser(QStringLiteral("roleless"));
    signInThroughNotifier(scope, roleless);
    ASSERT_TRUE(heldUser(scope.container().read(authNotifierProvider)).has_value());
    expectDefaults(scope.container(), "no role");
    EXPECT_EQ(*counting.requests, 0);
}

TEST(BillingProviders, ReadBeforeTheUserLoadsAnswersDefaults)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("super_admin"));
    CountingTransport counting;
    AppTestScope::Options options;
    options.transport = counting.transport;
    AppTestScope scope(options);
    signIn(scope, school.staff); // a session, but the signed-in state has not loaded the user
    ASSERT_FALSE(scope.container().read(authNotifierProvider).hasValue() &&
                 heldUser(scope.container().read(authNotifierProvider)).has_value());
    expectDefaults(scope.container(), "loading");
    EXPECT_EQ(*counting.requests, 0);
}

TEST(BillingProviders, SummaryIsSharedAndStatusEntriesReloadOnTheirOwn)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, "Mia", "2021-02-02");
    // A fee each: a child is billed once per fee.
    const auto fee = [&] { return addFee(school.schoolId, QDate::currentDate().addDays(7)); };
    addLine(fee(), mia, 100, "pending");
    addLine(fee(), mia, 40, "overdue"); // due next week, but marked overdue: overdue everywhere

    CountingTransport counting;
    AppTestScope::Options options;
    options.transport = counting.transport;
    AppTestScope scope(options);
    signInThroughNotifier(scope, school.staff);
    ProviderContainer &c = scope.container();

    // The hub and the dashboard watching together: one computation.
    auto hub = c.listen(billingSummaryProvider, [](auto *, const auto &) {});
    auto dashboard = c.listen(dashboardBillingSummaryProvider, [](auto *, const auto &) {});
    const BillingSummary summary = runTask(c.future(billingSummaryProvider));
    EXPECT_EQ(*counting.requests, 2); // the school's fees, then their lines
    EXPECT_DOUBLE_EQ(summary.totalOutstanding(), 140);
    EXPECT_DOUBLE_EQ(summary.overdueAmount(), 40);
    EXPECT_EQ(summary.overdueCount(), 1);
    EXPECT_EQ(summary.pendingCount(), 1);
    EXPECT_EQ(runTask(c.future(overdueAssignmentsProvider)).size(), 1);

    auto all = c.listen(feeAssignmentsProvider(std::nullopt), [](auto *, const auto &) {});
    auto pending = c.listen(feeAssignmentsProvider(FeeAssignmentStatus::pending), [](auto *, const auto &) {});
    EXPECT_EQ(runTask(c.future(feeAssignmentsProvider(std::nullopt))).size(), 2);
    EXPECT_EQ(runTask(c.future(feeAssignmentsProvider(FeeAssignmentStatus::pending))).size(), 1);

    addLine(fee(), mia, 5, "pending");
    c.invalidate(feeAssignmentsProvider(std::nullopt));
    EXPECT_TRUE(waitUntil([&] {
        const auto v = c.read(feeAssignmentsProvider(std::nullopt));
        return !v.isLoading() && v.hasValue() && v.value().size() == 3;
    }));
    // The pending entry keeps the list it read.
    EXPECT_EQ(c.read(feeAssignmentsProvider(FeeAssignmentStatus::pending)).value().size(), 1);
}

// The settings and the rules fail rather than answer defaults: the settings
// form would store those defaults over the stored values.
TEST(BillingProviders, OfflineTheSummarySettingsAndRulesFailAndTheListsAnswerEmpty)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("super_admin"));
    AppTestScope online;
    signInThroughNotifier(online, school.staff);
    auto offline = offlineScope(online);
    runTask(offline->container().future(authNotifierProvider)); // the stored user
    ASSERT_TRUE(heldUser(offline->container().read(authNotifierProvider)).has_value());
    ProviderContainer &c = offline->container();

    EXPECT_ANY_THROW(runTask(c.future(billingSummaryProvider)));
    EXPECT_ANY_THROW(runTask(c.future(paymentsForAssignmentProvider(QStringLiteral("line")))));
    EXPECT_TRUE(runTask(c.future(overdueAssignmentsProvider)).isEmpty());
    EXPECT_ANY_THROW(runTask(c.future(siblingDiscountRulesProvider)));
    EXPECT_TRUE(runTask(c.future(feeTemplatesProvider)).isEmpty());
    EXPECT_ANY_THROW(runTask(c.future(billingSettingsProvider)));
    // The repository's own reads still answer the defaults.
    auto repository = c.read(billingRepositoryProvider);
    const BillingSettings settings = runTask(repository->getBillingSettings(school.schoolId));
    EXPECT_EQ(settings.schoolId(), school.schoolId);
    EXPECT_EQ(settings.dueDay(), 7);
    EXPECT_TRUE(runTask(repository->getSiblingDiscountRules(school.schoolId)).isEmpty());
}
