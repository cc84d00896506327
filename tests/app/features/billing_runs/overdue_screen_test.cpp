// The overdue list against the stand-in, with due dates written relative to
// today: the bands and their bounds, the total owed, the texts of a line
// and opening its detail.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/overdue_parts.h"
#include "app/features/billing/overdue_screen.h"
#include "shared/zumbel_empty_state.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/app/support/app_screen_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Amounts with thousands are expected with this no-break space between the groups, so an ordinary
// space in an expected text would fail the comparison though it looks the same when printed.
const QString kNbsp(QChar(0x00A0));

// Holds one signed-out app and a fresh school for a test. Lines are stored first through line(),
// then open() signs in and shows the list, and only after that do order() and tileText() have
// widgets to read.
struct OverdueRun {
    StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppScreenFixture f;

    // The lambda fills the options before f is constructed, so the language is already set when
    // the app scope starts up.
    explicit OverdueRun(const QString &language = QStringLiteral("en"))
        : f([&language] {
              AppTestScope::Options options;
              options.systemLanguages = {language};
              return options;
          }())
    {
    }

    // A line of a fee due the given number of days ago.
    QString line(const QString &childId, int daysAgo, double amount, const QString &status = "pending",
                 const QString &feeName = "Tuition")
    {
        // Each line gets a fee of its own, because the due date belongs to the fee. A negative
        // daysAgo gives a future date: -3 becomes today plus 3.
        return addLine(addFee(school.schoolId, QDate::currentDate().addDays(-daysAgo), feeName), childId, amount,
                       status);
    }

    void open()
    {
        runTask(authNotifierProvider.notifier(f.scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        f.waitFor(QStringLiteral("/home"));
        f.router->push(QStringLiteral("/billing/overdue"));
        // A failed ASSERT_TRUE returns from open() only; the calling test still runs on. Checking
        // isLoading() as well as hasValue() keeps a value held during a reload from ending the
        // wait early.
        ASSERT_TRUE(waitUntil([&] {
            const auto lines = f.scope.container().read(overdueAssignmentsProvider);
            return f.find<OverdueScreen>("overdueScreen") && lines.hasValue() && !lines.isLoading();
        }));
        // Lets queued events run once the data is there, before a test reads widget positions or
        // texts.
        QCoreApplication::processEvents();
    }

    // Headers and tiles top to bottom: a header as its band's name, a tile as its line id.
    QStringList order() const
    {
        auto *screen = f.get<OverdueScreen>("overdueScreen");
        QList<QWidget *> items;
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (qobject_cast<OverdueGroupHeader *>(w) || qobject_cast<OverdueTile *>(w))
                items.append(w);
        // Headers and tiles may sit under different parents, so their own y values can't be
        // compared; mapping each to the screen gives them one origin.
        std::sort(items.begin(), items.end(), [&](QWidget *a, QWidget *b) {
            return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
        });
        QStringList names;
        // The part after the first underscore is the band, so overdueGroup_oldest gives "oldest".
        for (QWidget *w : items)
            names << (qobject_cast<OverdueTile *>(w) ? static_cast<OverdueTile *>(w)->line().id()
                                                     : w->objectName().section('_', 1));
        return names;
    }
    // The label is found by object name and dereferenced unchecked, so it must name a QLabel
    // inside that tile.
    QString tileText(const QString &id, const QString &label) const
    {
        return f.get<OverdueTile>("overdueTile_" + id)->findChild<QLabel *>(label)->text();
    }
};

} // namespace

TEST(OverdueBands, BoundsOfTheBands)
{
    struct Row {
        int days;
        OverdueBand band;
    };
    // Both sides of each bound are tried: 7 is still newest and 8 is middle, 14 is still middle
    // and 15 is oldest. Zero counts as newest, and oldest has no upper end.
    for (const Row &row : {Row{0, OverdueBand::newest}, Row{1, OverdueBand::newest}, Row{7, OverdueBand::newest},
                           Row{8, OverdueBand::middle}, Row{14, OverdueBand::middle}, Row{15, OverdueBand::oldest},
                           Row{400, OverdueBand::oldest}})
        EXPECT_EQ(overdueBand(row.days), row.band) << row.days;
}

TEST(OverdueScreen, LinesFallIntoTheirBandsWithWhatIsOwed)
{
    OverdueRun run;
    const QString family = addFamily(run.school.schoolId, "The Smiths");
    const QString ben = addChild(run.school.schoolId, run.school.classId, family, "Ben", "2020-03-03");
    const QString mia = addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    struct Row {
        int daysAgo;
        QString band;
    };
    const Row rows[] = {{0, "newest"}, {7, "newest"}, {8, "middle"}, {14, "middle"}, {15, "oldest"}};
    // Keyed by days overdue, which works because each row has a different number.
    QHash<int, QString> ids;
    for (const Row &row : rows)
        ids[row.daysAgo] = run.line(ben, row.daysAgo, 100);
    // Partial: what is left after the 400 paid counts, not the whole 1000.
    const QString partial = run.line(mia, 20, 1000, "partial", "Art");
    serviceInsert("payments", {{"fee_assignment_id", partial}, {"amount", 400}, {"method", "cash"}});
    run.line(mia, 30, 500, "paid"); // settled: not listed
    run.line(mia, -3, 500, "pending"); // not due yet
    run.line(mia, 30, 500, "cancelled"); // not open
    run.open();

    // Five lines of 100 plus the 600 left on the partial one make 1100. The paid, future and
    // cancelled lines of 500 would each show up here if they were counted.
    EXPECT_EQ(run.f.shown("overdueTotal"), "R1" + kNbsp + "100,00");
    EXPECT_EQ(run.f.shown("overdueCount"), "6 overdue accounts");
    // The most overdue comes first, both between bands and within one: the partial line at 20 days
    // stands above the one at 15, and 14 above 8.
    EXPECT_EQ(run.order(),
              QStringList({"oldest", partial, ids[15], "middle", ids[14], ids[8], "newest", ids[7], ids[0]}));
    for (const Row &row : rows)
        EXPECT_EQ(run.tileText(ids[row.daysAgo], "overdueDays"), QString::number(row.daysAgo)) << row.daysAgo;
    EXPECT_EQ(run.f.get<OverdueGroupHeader>("overdueGroup_oldest")->title(), "15+ days overdue");
    EXPECT_EQ(run.f.get<OverdueGroupHeader>("overdueGroup_middle")->title(), QString::fromUtf8("8–14 days overdue"));
    EXPECT_EQ(run.f.get<OverdueGroupHeader>("overdueGroup_newest")->title(), QString::fromUtf8("1–7 days overdue"));
    EXPECT_EQ(run.tileText(ids[0], "overdueChild"), "Ben Test");
    EXPECT_EQ(run.tileText(ids[0], "overdueDetail"), "The Smiths · Tuition");
    EXPECT_EQ(run.tileText(partial, "overdueDetail"), "No family · Art");
    // The tile shows the remainder, 1000 less the 400 paid, not the fee's full amount.
    EXPECT_EQ(run.tileText(partial, "overdueAmount"), "R600,00");

    // A tap opens the line's detail on top.
    run.f.click("overdueTile_" + partial);
    EXPECT_TRUE(run.f.waitFor("/billing/invoices/" + partial));
}

TEST(OverdueScreen, OnlyOldLinesShowOneBandInAfrikaans)
{
    OverdueRun run(QStringLiteral("af"));
    const QString mia = addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    // A line stored as "overdue" is listed just like the pending and partial ones in the test
    // above.
    const QString old = run.line(mia, 40, 250.5, "overdue", "Skoolgeld");
    run.open();
    // Bands without lines get no header, so a single header and its tile are all that is found.
    EXPECT_EQ(run.order(), QStringList({"oldest", old}));
    EXPECT_EQ(run.f.get<OverdueGroupHeader>("overdueGroup_oldest")->title(), "15+ dae agterstallig");
    EXPECT_EQ(run.f.shown("overdueCount"), "1 agterstallige rekening");
    EXPECT_EQ(run.f.shown("overdueTotal"), "R250,50");
    EXPECT_EQ(run.tileText(old, "overdueDetail"), "Geen familie · Skoolgeld");
}

TEST(OverdueScreen, NothingOverdueSaysAllIsUpToDate)
{
    OverdueRun run;
    const QString mia = addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    // Past its due date but paid, so the empty state has to come from the status and not from a
    // school without lines.
    run.line(mia, 10, 100, "paid");
    run.open();
    EXPECT_TRUE(run.f.get("overdueEmpty")->isVisible());
    // The list widget still exists here and is only hidden; get() finds it either way.
    EXPECT_FALSE(run.f.get("overduePull")->isVisible());
    EXPECT_EQ(run.f.get<ZumbelEmptyState>("overdueEmpty")->titleLabel()->text(), "No overdue payments");
    EXPECT_EQ(run.f.get<ZumbelEmptyState>("overdueEmpty")->subtitleLabel()->text(), "All accounts are up to date.");
}

// However many lines are overdue, the list holds every one of them: its
// total and count are the hub's and Home's.
TEST(OverdueScreen, EveryOverdueLineIsListedAndTheFiguresAgree)
{
    const int lines = 600;
    OverdueRun run;
    const QString schoolId = run.school.schoolId;
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + schoolId,
                   QByteArray(R"({"settings":{"modules":{"billing":true}}})"), {{"Content-Type", "application/json"}});
    const QString mia = addChild(schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    // The oldest fees are stored first: a list cut to the newest lines leaves them out.
    QJsonArray fees;
    // Due dates run from 601 days ago for i = 0 to 2 days ago for i = 599, so every fee is past
    // due and no two share a date.
    for (int i = 0; i < lines; ++i)
        fees.append(QJsonObject{{"school_id", schoolId},
                                {"name", "Tuition " + QString::number(i)},
                                {"due_date", QDate::currentDate().addDays(-(lines + 1 - i)).toString(Qt::ISODate)}});
    QJsonArray rows;
    // The assignments need the ids of the stored fees, so the fees go in first and their returned
    // rows are read here.
    for (const QJsonValue &fee : serviceInsertMany("fees", fees))
        rows.append(QJsonObject{{"fee_id", fee["id"].toString()},
                                {"child_id", mia},
                                {"base_amount", 1000},
                                {"final_amount", 1000},
                                {"status", "pending"}});
    serviceInsertMany("fee_assignments", rows);

    // Signs in step by step instead of through open(), since the figures on Home and the hub are
    // read on the way. All rows are stored by now, so Home's first load can count them.
    runTask(authNotifierProvider.notifier(run.f.scope.container())
                ->signInWithEmail(run.school.staff.email, run.school.staff.password));
    run.f.waitFor(QStringLiteral("/home"));
    EXPECT_TRUE(waitUntil([&] { return !run.f.shown("overdueAlertAmount").isEmpty(); }));
    // 600 lines of 1000 each. Home writes the sum without grouping or cents, unlike the hub and
    // the list, which share the text in total below.
    EXPECT_EQ(run.f.shown("overdueAlertAmount"), "R600000 overdue");
    EXPECT_EQ(run.f.shown("overdueAlertAccounts"), "600 accounts need attention");

    run.f.router->push(QStringLiteral("/billing"));
    EXPECT_TRUE(waitUntil([&] { return !run.f.shown("billingOverdueValue").isEmpty(); }));
    const QString total = "R600" + kNbsp + "000,00";
    EXPECT_EQ(run.f.shown("billingOverdueValue"), total);
    EXPECT_EQ(run.f.shown("billingOverdueSubtitle"), "600 accounts");

    run.f.router->push(QStringLiteral("/billing/overdue"));
    EXPECT_TRUE(waitUntil([&] { return !run.f.shown("overdueTotal").isEmpty(); }));
    EXPECT_EQ(run.f.shown("overdueTotal"), total);
    EXPECT_EQ(run.f.shown("overdueCount"), "600 overdue accounts");
    // Reads the provider's value instead of counting tiles, so the check covers the data behind
    // the list.
    const QList<FeeAssignmentWithDetails> listed = run.f.scope.container().read(overdueAssignmentsProvider).value();
    // An assertion, so that first() below is never called on an empty list.
    ASSERT_EQ(listed.size(), lines);
    EXPECT_EQ(listed.first().feeName(), "Tuition 0") << "the most overdue first";
}
