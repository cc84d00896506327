// The billing hub: what each role sees, the summary cards and the overdue badges.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_hub_parts.h"
#include "app/features/billing/billing_hub_screen.h"
#include "app/features/billing/billing_providers.h"
#include "platform/ui/navigation_tile.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::ui::NavigationTile;

namespace {

// Shows the hub screen for a signed-in user and compares its widgets, looked up by object name,
// with billing rows written beforehand through the service helpers. Rows have to be in place
// before a Hub is built, because its constructor signs in, creates the screen and waits until
// neither the summary nor the overdue list is loading. After that the tests only read widgets. The
// test of a failed summary builds its screen by hand, since it runs on an offline scope and waits
// for an error.
struct Hub {
    AppTestScope scope;
    std::unique_ptr<BillingHubScreen> screen;

    Hub(const TestUser &user, const QStringList &languages = {QStringLiteral("en")})
        : scope([&] {
              AppTestScope::Options options;
              options.systemLanguages = languages;
              return options;
          }())
    {
        // Signing in comes first, so the screen is never built here without a user.
        runTask(authNotifierProvider.notifier(scope.container())->signInWithEmail(user.email, user.password));
        screen = std::make_unique<BillingHubScreen>(scope.container());
        screen->resize(900, 1000);
        screen->show();
        // Asks only that loading has ended, not that it succeeded; cardsShown tells whether the
        // figures came up.
        EXPECT_TRUE(waitUntil([&] {
            const auto s = scope.container().read(billingSummaryProvider);
            const auto o = scope.container().read(overdueAssignmentsProvider);
            return !s.isLoading() && !o.isLoading();
        }));
        // Runs the events still queued after the last provider change, so that late widget updates
        // are done before a test reads texts or positions.
        QCoreApplication::processEvents();
    }

    template<typename T = QWidget>
    T *get(const QString &name) const
    {
        T *w = screen->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Asks relative to the screen, so a hidden parent in between counts as hidden while the state
    // of the window itself does not matter.
    bool shows(const QString &name) const { return get(name)->isVisibleTo(screen.get()); }
    QString text(const QString &name) const { return get<QLabel>(name)->text(); }
    // Goes by the page the stack has in front: cards that exist behind another page give false.
    bool cardsShown() const
    {
        return get<QStackedWidget>("billingSummary")->currentWidget()->objectName() == "billingSummaryCards";
    }
};

} // namespace

// super_admin passes both gates, admin only the one for actions, and the other three rows pass
// neither. The cards, the manage heading and the invoices tile are expected for all five.
TEST(BillingHub, RolesSeeWhatTheirGatesAllow)
{
    struct Row {
        QString role; // empty: no role
        bool actions;
        bool structure;
    };
    for (const Row &row : {Row{"super_admin", true, true}, Row{"admin", true, false}, Row{"headmaster", false, false},
                           Row{"teacher", false, false}, Row{"", false, false}}) {
        TestUser user;
        // A user who only signed up belongs to no school; the summary then answers zeros instead
        // of failing, so the cards are still expected.
        if (row.role.isEmpty())
            user = signUpUser(QStringLiteral("noRole"));
        else
            user = freshStaffSchool(row.role).staff;
        Hub hub(user);
        const std::string what = row.role.isEmpty() ? "no role" : row.role.toStdString();
        EXPECT_TRUE(hub.cardsShown()) << what;
        EXPECT_TRUE(hub.shows("billingManageHeading")) << what;
        EXPECT_TRUE(hub.shows("billingInvoicesTile")) << what;
        EXPECT_EQ(hub.text("billingManageHeading"), "MANAGE") << what;
        for (const char *name : {"billingActionsHeading", "billingActions", "billingOverdueTile"})
            EXPECT_EQ(hub.shows(name), row.actions) << what << " " << name;
        for (const char *name : {"billingStructureHeading", "billingTemplatesTile", "billingSettingsTile"})
            EXPECT_EQ(hub.shows(name), row.structure) << what << " " << name;
    }
}

TEST(BillingHub, BadgesCountTheOverdueListAndCardsTheSummary)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, "Mia", "2021-02-02");
    addLine(addFee(school.schoolId, QDate::currentDate().addDays(-7)), mia, 1234.5, "pending");
    // Marked overdue but due next week: overdue by the one rule, in the list as in the summary.
    addLine(addFee(school.schoolId, QDate::currentDate().addDays(7)), mia, 40, "overdue");

    Hub hub(school.staff);
    // Thousands are grouped with a no-break space, so an ordinary space in the expected text would
    // not match.
    const QString nbsp(QChar(0x00A0));
    // Both lines are unpaid and both are overdue, one by its date and one by its status: 1234.5 +
    // 40 = 1274.5 in either card. The count is 2 although both belong to one child, so it counts
    // lines, not children.
    EXPECT_EQ(hub.text("billingOutstandingValue"), "R1" + nbsp + "274,50");
    EXPECT_EQ(hub.text("billingOverdueValue"), "R1" + nbsp + "274,50");
    EXPECT_EQ(hub.text("billingOverdueSubtitle"), "2 accounts");
    EXPECT_EQ(hub.get<BillingActionButton>("billingViewOverdue")->badgeCount(), 2);
}

// Zero takes the plural and one the singular, in English as in Afrikaans.
TEST(BillingHub, AccountsCountedInBothLanguages)
{
    const StaffSchool empty = freshStaffSchool(QStringLiteral("admin"));
    const StaffSchool one = freshStaffSchool(QStringLiteral("admin"));
    const QString ben = addChild(one.schoolId, one.classId, std::nullopt, "Ben", "2021-02-02");
    addLine(addFee(one.schoolId, QDate::currentDate().addDays(-3)), ben, 50, "pending");

    struct Row {
        // Points at one of the two schools above, which outlive the loop; the address also tells
        // the empty school apart below.
        const StaffSchool *school;
        QString language;
        QString subtitle;
    };
    for (const Row &row : {Row{&empty, "en", "0 accounts"}, Row{&empty, "af", "0 rekeninge"},
                           Row{&one, "en", "1 account"}, Row{&one, "af", "1 rekening"}}) {
        Hub hub(row.school->staff, {row.language});
        EXPECT_EQ(hub.text("billingOverdueSubtitle"), row.subtitle) << row.language.toStdString();
        if (row.school == &empty) {
            EXPECT_EQ(hub.text("billingOutstandingValue"), "R0,00");
            EXPECT_EQ(hub.text("billingOverdueValue"), "R0,00");
            EXPECT_EQ(hub.get<BillingActionButton>("billingViewOverdue")->badgeCount(), 0);
        }
    }
}

TEST(BillingHub, FailedSummaryLeavesItsPlaceEmpty)
{
    // The templates tile checked at the end shows only for this role.
    const StaffSchool school = freshStaffSchool(QStringLiteral("super_admin"));
    AppTestScope online;
    runTask(
        authNotifierProvider.notifier(online.container())->signInWithEmail(school.staff.email, school.staff.password));
    auto offline = offlineScope(online);
    // The stored user has to be loaded before the screen is built: without a user the summary
    // answers zeros and no error.
    runTask(offline->container().future(authNotifierProvider));
    BillingHubScreen screen(offline->container());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return offline->container().read(billingSummaryProvider).hasError(); }));
    QCoreApplication::processEvents();
    auto *summary = screen.findChild<QStackedWidget *>("billingSummary");
    EXPECT_EQ(summary->currentIndex(), 1);
    EXPECT_TRUE(screen.findChild<QWidget *>("billingTemplatesTile")->isVisibleTo(&screen));
}

TEST(BillingHub, TheTwoFiguresLineUp)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    Hub hub(school.staff);
    ASSERT_TRUE(hub.cardsShown());
    // Maps each figure's corner into the screen, because a plain y() is relative to the parent and
    // the figures sit in different cards.
    const auto top = [&](const char *name) { return hub.get(name)->mapTo(hub.screen.get(), QPoint()).y(); };
    // Only the overdue card has a subtitle; the figures still sit on one line.
    EXPECT_TRUE(hub.shows("billingOverdueSubtitle"));
    // shows goes through get, so this subtitle has to exist and be hidden; a missing one fails
    // too.
    EXPECT_FALSE(hub.shows("billingOutstandingSubtitle"));
    EXPECT_EQ(top("billingOutstandingValue"), top("billingOverdueValue"));
}
