// The invoice detail against the stand-in: what each role may do on each
// status, the rows the record gives, payments settled to the cent with the
// screen following the line's new status, paying over what remains, the
// amount checks, cancelling, the payments out of reach, and the payment
// sheet opened only with the payments read.
#include "app/core/widgets/labeled_field.h"
#include "app/features/billing/invoice_detail_screen.h"
#include "app/features/billing/record_payment_sheet.h"
#include "platform/backend/network_transport.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/status_pill.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_theme.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/app/features/billing/invoices/invoice_fixture.h"

#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Adds one child, with a class and a family, to the signed-in school, and gives the tests their
// steps for invoices and the payment sheet. The helpers look things up by object name, so a test
// should have one detail page open at a time.
struct DetailFixture : InvoiceFixture {
    QString child;
    QString family;

    // The family is added before the child because the child's row takes its id. The options are
    // moved into the base, so a test that needs its transport later has to keep its own pointer to
    // it.
    explicit DetailFixture(const QString &role = QStringLiteral("admin"), AppTestScope::Options options = {})
        : InvoiceFixture(role, std::move(options))
    {
        family = addFamily(school.schoolId, QStringLiteral("Smith Household"));
        child = addChild(school.schoolId, school.classId, family, QStringLiteral("Ava"), "2021-03-01");
    }
    // Each call makes a new fee as well as a new line, so lines made in a loop share the child and
    // nothing else. The due date moves with today and the period is fixed at March 2026. Mind the
    // order: status comes before pct here, but after it in addLine.
    QString line(double base, const QString &status = QStringLiteral("pending"), double pct = 0)
    {
        return addLine(addFee(QStringLiteral("Tuition"), QDate::currentDate().addDays(5), QDate(2026, 3, 1)), child,
                       base, pct, status);
    }
    // Waiting for the old page to disappear matters in loops: the next page uses the same object
    // names, and a lookup could otherwise find a label of the previous invoice.
    void close()
    {
        router->pop();
        EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("invoiceDetailScreen")) == nullptr; }));
    }
    // The lookup is confined to the modal, so the result is null whenever no payment sheet is
    // open.
    RecordPaymentSheet *sheet() const { return inModal<RecordPaymentSheet>(QStringLiteral("recordPaymentSheet")); }
    void openSheet()
    {
        click(QStringLiteral("invoiceRecordPayment"));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    }
    // Types the amount and submits; answers the amount field's error, if any.
    QString submit(const QString &amount)
    {
        // setText replaces the prefilled amount instead of adding to it. An empty answer means
        // only that the field raised no error: the payment may still be on its way, be refused, or
        // be waiting for a confirmation. Callers have to wait for the outcome themselves.
        auto *field = inModal<QLineEdit>(QStringLiteral("paymentAmount"));
        field->setText(amount);
        QTest::mouseClick(inModal<QPushButton>(QStringLiteral("paymentSubmit")), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *error = inModal<LabeledField>(QStringLiteral("paymentAmountField"));
        return error ? error->error() : QString();
    }
    // Records amount through the sheet and waits for the history to show count payments.
    void pay(const QString &lineId, const QString &amount, int count)
    {
        // count is the total number of payments on the line afterwards, not the number added by
        // this call. The sheet closes first and the history reloads after that, so both are waited
        // for before the balance strip is looked up.
        openSheet();
        EXPECT_EQ(submit(amount), "");
        ASSERT_TRUE(waitUntil([&] { return top() == nullptr; })) << "the sheet closes after saving";
        ASSERT_TRUE(waitUntil([&] {
            const auto p = scope.container().read(paymentsForAssignmentProvider(lineId));
            return p.hasValue() && !p.isLoading() && p.value().size() == count;
        }));
        EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("invoiceBalance")); }));
    }
    QString balance() const { return shown(QStringLiteral("invoiceBalanceText")); }
};

} // namespace

TEST(InvoiceDetail, ButtonsFollowRoleAndStatus)
{
    // manage says whether the role may change invoices at all; the status then decides which of
    // the two buttons appears.
    struct Role {
        const char *role;
        bool manage;
    };
    const QStringList statuses = {"pending", "partial", "overdue", "paid", "cancelled"};
    for (const Role &role :
         {Role{"super_admin", true}, Role{"admin", true}, Role{"headmaster", false}, Role{"teacher", false}}) {
        // The role is fixed when the fixture is built, so each role gets its own fixture, while
        // the statuses share it and get a line each.
        DetailFixture f(QString::fromLatin1(role.role));
        for (const QString &status : statuses) {
            SCOPED_TRACE(std::string(role.role) + " / " + status.toStdString());
            const QString id = f.line(500, status);
            f.openDetail(id);
            EXPECT_EQ(f.shown(QStringLiteral("invoiceHeaderAmount")), "R500,00") << "the detail shows for every role";
            // Recording is offered on pending, partial and overdue lines, but cancelling on
            // pending ones alone. A partial line viewed by an admin therefore has the first button
            // and not the second.
            EXPECT_EQ(f.visible(QStringLiteral("invoiceRecordPayment")),
                      role.manage && status != "paid" && status != "cancelled");
            EXPECT_EQ(f.visible(QStringLiteral("invoiceCancel")), role.manage && status == "pending");
            f.close();
        }
    }
}

TEST(InvoiceDetail, RowsFollowTheRecord)
{
    DetailFixture f;
    // A discounted line with a class, a family and a period.
    const QString full = f.line(1000, "overdue", 12.5);
    f.openDetail(full);
    EXPECT_EQ(f.shown(QStringLiteral("invoiceChildRowValue")), "Ava Test");
    EXPECT_TRUE(f.visible(QStringLiteral("invoiceClassRow")));
    EXPECT_EQ(f.shown(QStringLiteral("invoiceFamilyRowValue")), "Smith Household");
    // The expected text names the English locale outright, so the month does not depend on the
    // language of the machine running the test.
    EXPECT_EQ(f.shown(QStringLiteral("invoiceDueRowValue")),
              QLocale(QLocale::English).toString(QDate::currentDate().addDays(5), "d MMMM yyyy"));
    EXPECT_EQ(f.shown(QStringLiteral("invoicePeriodRowValue")), "March 2026");
    EXPECT_EQ(f.shown(QStringLiteral("invoiceBaseRowValue")), "R1\u00a0000,00");
    // Only the label is rounded. The amount is still worked out from 12.5 percent: 1000 gives 125
    // off and 875 to pay, where 13 percent would give 130 and 870.
    EXPECT_EQ(f.shown(QStringLiteral("invoiceDiscountRowLabel")), "Sibling discount (13%)") << "12.5 rounded";
    EXPECT_EQ(f.shown(QStringLiteral("invoiceDiscountRowValue")), "- R125,00");
    EXPECT_EQ(f.shown(QStringLiteral("invoiceTotalRowValue")), "R875,00");
    EXPECT_TRUE(f.find<QLabel>(QStringLiteral("invoiceTotalRowValue"))->styleSheet().contains("#e79a9a"))
        << "red while overdue";
    EXPECT_EQ(f.shown(QStringLiteral("invoiceNoPayments")), "No payments recorded yet");
    EXPECT_FALSE(f.visible(QStringLiteral("invoiceBalance"))) << "no strip without payments";
    f.close();

    // No class, family, period or discount: those rows are left out.
    const QString bare = addChild(f.school.schoolId, std::nullopt, std::nullopt, QStringLiteral("Ben"), "2020-01-01");
    // A fee made from its name alone has no period, and a percentage of 0 gives no discount.
    const QString plain = f.addLine(f.addFee(QStringLiteral("Outing")), bare, 80, 0, "pending");
    f.openDetail(plain);
    for (const char *row : {"invoiceClassRow", "invoiceFamilyRow", "invoicePeriodRow", "invoiceDiscountRow"})
        EXPECT_FALSE(f.visible(QString::fromLatin1(row))) << row;
    // A row that must be present guards the checks above: if the page had not been built, the four
    // absent rows would prove nothing.
    EXPECT_TRUE(f.visible(QStringLiteral("invoiceFeeRow")));
}

// The sibling discount row reads on its card at 4.5:1 at least, light and dark.
TEST(InvoiceDetail, TheDiscountRowReadsOnItsCardInBothThemes)
{
    DetailFixture f;
    f.openDetail(f.line(1000, "pending", 15));
    auto *row = f.find<QWidget>(QStringLiteral("invoiceDiscountRow"));
    ASSERT_NE(row, nullptr);
    // The colour is read out of the label's style sheet. The pattern wants the start, a space or a
    // semicolon before "color:", so "background-color:" is not mistaken for the ink. It knows six
    // lower-case hex digits only; anything else gives an invalid colour, which the caller asserts
    // against.
    const auto inkOf = [&f](const char *name) {
        const QRegularExpressionMatch color = QRegularExpression(QStringLiteral("(?:^|[ ;])color: (#[0-9a-f]{6})"))
                                                  .match(f.find<QLabel>(QString::fromLatin1(name))->styleSheet());
        return color.hasMatch() ? QColor(color.captured(1)) : QColor();
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        // The mode changes while the page is open, so this also shows that a page already built
        // takes on the new colours.
        runTask(themeModeProvider.notifier(f.scope.container())->setMode(mode));
        const QColor card = (mode == ThemeMode::Dark ? ZumbelTheme::dark() : ZumbelTheme::light()).card.color;
        // The ink may be read only once the row has the new card colour. Before that, the old
        // theme's ink would be measured against the new theme's card. The events processed next
        // let updates still in the queue reach the labels.
        ASSERT_TRUE(waitUntil([&] { return platform::ui::KitColors::of(row).card == card; }));
        QCoreApplication::processEvents();
        for (const char *part : {"invoiceDiscountRowLabel", "invoiceDiscountRowValue"}) {
            const QColor ink = inkOf(part);
            ASSERT_TRUE(ink.isValid()) << part;
            EXPECT_GE(platform::ui::contrastRatio(ink, platform::ui::drawn(card)), 4.5)
                << part << ": " << ink.name().toStdString() << " on " << card.name().toStdString();
        }
    }
}

TEST(InvoiceDetail, PaymentsSettleTheLineToTheCent)
{
    // The four lists run in step, one entry for each payment, and are read by the same index. A
    // new case must give them all the same length.
    struct Case {
        const char *what;
        double base;
        double pct;
        QStringList amounts; // typed one after the other; empty text: the prefilled amount
        QStringList prefilled; // what the sheet offers before each
        QStringList statuses; // stored after each
        QStringList balances; // the strip after each
    };
    // Sums of such amounts are not exact in binary: 0.1 + 0.7 falls just short of 0.8, so
    // comparing raw doubles could leave a settled line partial. In cents it comes out even, as in
    // 2020 + 1010 + 3030 = 6060. The last payment of each case has to give "paid" and no leftover
    // cent.
    const Case cases[] = {
        {"prefilled on a discounted line", 1000, 10, {""}, {"900.00"}, {"paid"}, {"Fully paid"}},
        // 185.175 rounds to 185.18; the total is what that leaves, not 1049.325 rounded.
        {"prefilled on a line a half cent off", 1234.50, 15, {""}, {"1049.32"}, {"paid"}, {"Fully paid"}},
        {"half, then the other half",
         1000,
         0,
         {"500", ""},
         {"1000.00", "500.00"},
         {"partial", "paid"},
         {"R500,00 remaining", "Fully paid"}},
        {"20.20, 10.10, 30.30 of 60.60",
         60.60,
         0,
         {"20.20", "10.10", "30.30"},
         {"60.60", "40.40", "30.30"},
         {"partial", "partial", "paid"},
         {"R40,40 remaining", "R30,30 remaining", "Fully paid"}},
        {"0.10, 0.70, 0.20 of 1.00",
         1.00,
         0,
         {"0,10", "0.70", "0.20"},
         {"1.00", "0.90", "0.20"},
         {"partial", "partial", "paid"},
         {"R0,90 remaining", "R0,20 remaining", "Fully paid"}},
        {"3 x 33.33 of 99.99",
         99.99,
         0,
         {"33.33", "33.33", "33.33"},
         {"99.99", "66.66", "33.33"},
         {"partial", "partial", "paid"},
         {"R66,66 remaining", "R33,33 remaining", "Fully paid"}},
    };
    DetailFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = f.line(c.base, "pending", c.pct);
        f.openDetail(id);
        for (int i = 0; i < c.amounts.size(); ++i) {
            SCOPED_TRACE(i);
            f.openSheet();
            // The field is prefilled with a point and no currency sign, unlike the amounts shown
            // on the page, because this text is read back as a number on submit.
            EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), c.prefilled[i]);
            // An empty entry leaves the field alone, so the prefilled text itself must parse and
            // settle the line.
            if (!c.amounts[i].isEmpty())
                f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->setText(c.amounts[i]);
            QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("paymentSubmit")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
            // The history must hold this payment before the next round, as the sheet's next offer
            // is worked out from what has been paid.
            ASSERT_TRUE(waitUntil([&] {
                const auto p = f.scope.container().read(paymentsForAssignmentProvider(id));
                return p.hasValue() && !p.isLoading() && p.value().size() == i + 1;
            }));
            // The tests never write this status themselves; it has to follow from the stored
            // payments.
            EXPECT_EQ(f.storedStatus(id), c.statuses[i]);
            EXPECT_TRUE(waitUntil([&] { return f.balance() == c.balances[i]; })) << f.balance().toStdString();
            // The screen shows the line as it is now: its status and its buttons.
            const bool paid = c.statuses[i] == "paid";
            EXPECT_TRUE(waitUntil([&] {
                return f.get<platform::ui::StatusPill>(QStringLiteral("invoiceHeaderStatus"))->text() ==
                    (paid ? "Paid" : "Partial");
            }));
            EXPECT_EQ(f.visible(QStringLiteral("invoiceRecordPayment")), !paid) << "no second payment of a paid line";
            // One payment is enough to end cancelling, so the button is gone on the partial line
            // too and not just on the paid one.
            EXPECT_FALSE(f.visible(QStringLiteral("invoiceCancel")));
        }
        f.close();
    }
}

TEST(InvoiceDetail, PayingMoreThanRemainsAsksAndSaysByHowMuch)
{
    DetailFixture f;
    const QString id = f.line(100, "pending");
    f.openDetail(id);
    f.pay(id, QStringLiteral("60"), 1);
    // The next step presses this button, so the page must have settled on the partial line first.
    ASSERT_TRUE(waitUntil([&] { return f.visible(QStringLiteral("invoiceRecordPayment")); }));
    f.openSheet();
    // 100 billed less the 60 just paid.
    EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), "40.00") << "what remains";
    // 150 against 40 remaining: asked first, and kept back on "Cancel".
    EXPECT_EQ(f.submit(QStringLiteral("150")), "");
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
    // The question gives the excess and not the amount typed: 150 less the 40 remaining is 110.
    EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("dialogMessage"))->text(),
              "This is R110,00 more than remains on this invoice. Record it anyway?");
    f.click(QStringLiteral("confirmCancel"));
    // The sheet is tested first for a reason: if it is there, a modal is open and top() can be
    // dereferenced. Both conditions are needed, since the sheet lies under the dialog and is there
    // while the question is still up.
    ASSERT_TRUE(
        waitUntil([&] { return f.sheet() != nullptr && f.top()->findChild<QWidget *>("confirmAccept") == nullptr; }));
    EXPECT_EQ(f.storedPayments(id).size(), 1);
    // Confirmed: recorded, and the line is paid.
    QTest::mouseClick(f.inModal<QPushButton>(QStringLiteral("paymentSubmit")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
    f.click(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return f.storedPayments(id).size() == 2; }));
    // The payments now add up to 210 on a line of 100. Paying too much counts as paid, with no
    // status of its own.
    EXPECT_EQ(f.storedStatus(id), "paid");
    EXPECT_TRUE(waitUntil([&] { return !f.visible(QStringLiteral("invoiceRecordPayment")); }));
}

TEST(InvoiceDetail, PaymentReloadsTheListsThatShowTheLine)
{
    DetailFixture f;
    const QString id = f.line(300, "pending");
    // The "All" list and the summary are being shown elsewhere.
    auto all = f.scope.container().listen(feeAssignmentsProvider(std::nullopt), [](auto *, const auto &) {});
    // The subscriptions are held in variables until the test ends, so both providers have a
    // listener while the payment is recorded, as they would with their pages open.
    auto summary = f.scope.container().listen(billingSummaryProvider, [](auto *, const auto &) {});
    // The home page may have read the summary before the line was written.
    f.scope.container().invalidate(billingSummaryProvider);
    f.openDetail(id);
    // Fixes the starting point. Without a count of 1 here, the 0 expected below could simply be a
    // summary that never saw the line.
    ASSERT_EQ(runTask(f.scope.container().future(billingSummaryProvider)).pendingCount(), 1);
    f.pay(id, QStringLiteral("300"), 1);
    // The test invalidates nothing after paying, so the fresh list has to come from the act of
    // recording. The load must be over as well, because the old value can stay readable while a
    // new one is fetched.
    EXPECT_TRUE(waitUntil([&] {
        const auto lines = f.scope.container().read(feeAssignmentsProvider(std::nullopt));
        return lines.hasValue() && !lines.isLoading() && lines.value().size() == 1 &&
            lines.value().first().status() == FeeAssignmentStatus::paid;
    }));
    EXPECT_TRUE(waitUntil([&] {
        const auto s = f.scope.container().read(billingSummaryProvider);
        return s.hasValue() && !s.isLoading() && s.value().pendingCount() == 0;
    }));
}

TEST(InvoiceDetail, AmountsAreCheckedBeforeAnythingIsSent)
{
    struct Row {
        QString typed;
        QString error; // empty: recorded
        double recorded;
    };
    // "1,234.50" fails because its comma is read as a decimal mark and leaves two of them. Blank
    // text counts as missing, while 0 and -5 are readable numbers that are still refused. Spaces
    // around a good number do no harm.
    const Row rows[] = {
        {"0", "Enter a valid amount", 0},
        {"-5", "Enter a valid amount", 0},
        {"abc", "Enter a valid amount", 0},
        {"   ", "Required", 0},
        {"", "Required", 0},
        {"1,234.50", "Enter a valid amount", 0},
        {"inf", "Enter a valid amount", 0},
        {"nan", "Enter a valid amount", 0},
        {"99,5", "", 99.5},
        {" 12.25 ", "", 12.25},
    };
    DetailFixture f;
    const QString id = f.line(1000, "pending");
    f.openDetail(id);
    // All rows share one line, so its payments pile up and this counts them. The two good amounts
    // come to 111.75 of 1000, far too little to bring up the question about paying too much.
    int stored = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(("\"" + row.typed + "\"").toStdString());
        f.openSheet();
        EXPECT_EQ(f.submit(row.typed), row.error);
        if (row.error.isEmpty()) {
            ++stored;
            ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
            const QJsonArray payments = f.storedPayments(id);
            ASSERT_EQ(payments.size(), stored);
            bool found = false;
            // Searches every stored payment, so the test does not depend on the order in which the
            // backend returns them. The small tolerance allows for the trip through JSON.
            for (const QJsonValue &p : payments)
                found = found || std::abs(p["amount"].toDouble() - row.recorded) < 1e-9;
            EXPECT_TRUE(found);
        } else {
            // The count must stand where the last good row left it. Comparing with 0 would work
            // only until the first payment is recorded.
            EXPECT_EQ(f.storedPayments(id).size(), stored) << "nothing sent";
            EXPECT_NE(f.top(), nullptr) << "the sheet stays open";
            // The sheet is thrown away so that the next row opens a new one, without this row's
            // text or error.
            f.top()->dismiss();
            ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
        }
    }
}

TEST(InvoiceDetail, ParsingAcceptsOnlyFinitePositiveNumbers)
{
    struct Row {
        QString text;
        std::optional<double> value;
    };
    // Stricter than the fee template's reader: zero and negative amounts give nothing here, and
    // 0.01 is the smallest amount tried. "12a" shows that the whole text must be a number, not
    // just its beginning.
    for (const Row &row : {Row{"99,5", 99.5}, Row{" 1250.00 ", 1250.0}, Row{"0,01", 0.01}, Row{"0", std::nullopt},
                           Row{"-5", std::nullopt}, Row{"1,234.50", std::nullopt}, Row{"inf", std::nullopt},
                           Row{"-inf", std::nullopt}, Row{"nan", std::nullopt}, Row{"12a", std::nullopt}}) {
        EXPECT_EQ(RecordPaymentSheet::parseAmount(row.text), row.value) << row.text.toStdString();
    }
}

TEST(InvoiceDetail, CancellingAsksAndTheScreenFollows)
{
    DetailFixture f;
    struct Row {
        const char *what;
        std::function<void(DetailFixture &)> answer;
        const char *stored;
    };
    // Closing the dialog without an answer must count as a refusal, which is why "dismissed"
    // expects the same stored status as "kept".
    const Row rows[] = {
        {"kept", [](DetailFixture &x) { x.click(QStringLiteral("confirmCancel")); }, "pending"},
        {"dismissed", [](DetailFixture &x) { x.top()->dismiss(); }, "pending"},
        {"confirmed", [](DetailFixture &x) { x.click(QStringLiteral("confirmAccept")); }, "cancelled"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each round needs a new line, since the confirmed one can never be pending again.
        const QString id = f.line(400, "pending");
        f.openDetail(id);
        f.click(QStringLiteral("invoiceCancel"));
        ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
        EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("dialogMessage"))->text(),
                  "Mark this invoice as cancelled? This cannot be undone.");
        // The refusing button reads "Keep", because "Cancel" could be taken for agreeing to cancel
        // the invoice.
        EXPECT_EQ(f.inModal<QPushButton>(QStringLiteral("confirmCancel"))->text(), "Keep");
        row.answer(f);
        ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return f.storedStatus(id) == row.stored; }));
        // A cancelled line offers neither button any more.
        const bool cancelled = QString::fromLatin1(row.stored) == "cancelled";
        // The wait covers the time the page needs to follow the stored status. Once this button is
        // right, the other button and the pill are expected to agree at once.
        EXPECT_TRUE(waitUntil([&] { return f.visible(QStringLiteral("invoiceCancel")) == !cancelled; }));
        EXPECT_EQ(f.visible(QStringLiteral("invoiceRecordPayment")), !cancelled);
        EXPECT_EQ(f.get<platform::ui::StatusPill>(QStringLiteral("invoiceHeaderStatus"))->text(),
                  cancelled ? "Cancelled" : "Pending");
        f.close();
    }
}

TEST(InvoiceDetail, ALineThatGotAPaymentMeanwhileIsNotCancelled)
{
    DetailFixture f;
    const QString id = f.line(400, "pending");
    f.openDetail(id);
    // The case depends on a page that still offers cancelling, so there is no point in going on
    // without the button.
    ASSERT_TRUE(f.visible(QStringLiteral("invoiceCancel")));
    // Paid on another device while this screen shows it as pending.
    serviceInsert(QStringLiteral("payments"), {{"fee_assignment_id", id}, {"amount", 100}, {"method", "cash"}});
    // The page has not heard of the payment, so it still asks its question. The refusal can come
    // only after the confirmation, from a check against the line as it is stored now.
    f.click(QStringLiteral("invoiceCancel"));
    ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
    f.click(QStringLiteral("confirmAccept"));
    EXPECT_TRUE(f.waitForMessage(QStringLiteral("Error: This invoice has payments and cannot be cancelled")));
    // The payment of 100 on 400 made the line partial, and the refused cancelling must not have
    // overwritten that.
    EXPECT_EQ(f.storedStatus(id), "partial");
    // The line is read again: partial, so no cancelling is offered any more.
    EXPECT_TRUE(waitUntil([&] { return !f.visible(QStringLiteral("invoiceCancel")); }));
    EXPECT_EQ(f.get<platform::ui::StatusPill>(QStringLiteral("invoiceHeaderStatus"))->text(), "Partial");
}

namespace {

// Refuses every write of the given method to a table with a server error.
AppTestScope::Options refusing(const QByteArray &method, const QString &table)
{
    // The transport is shared because the options carry it on after this function returns. For the
    // same reason the lambda copies method and table instead of referring to them.
    auto transport = std::make_shared<RewritingTransport>();
    transport->answer =
        [method,
         table](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // A response returned from here stands in for the backend's, so the write is not carried
        // out. An empty result lets the request through, which keeps sign-in and all other reads
        // and writes working.
        if (RewritingTransport::isTable(request, method, table))
            return RewritingTransport::jsonResponse(500, R"({"code":"P0001","message":"refused by the test"})");
        return std::nullopt;
    };
    AppTestScope::Options options;
    options.transport = transport;
    return options;
}

} // namespace

TEST(InvoiceDetail, FailuresOfCancellingAndRecording)
{
    {
        // Cancelling that fails: said on screen, the line keeps its status.
        DetailFixture f(QStringLiteral("admin"), refusing("PATCH", QStringLiteral("fee_assignments")));
        const QString id = f.line(400, "pending");
        f.openDetail(id);
        f.click(QStringLiteral("invoiceCancel"));
        ASSERT_TRUE(waitUntil([&] { return f.inModal(QStringLiteral("confirmAccept")) != nullptr; }));
        f.click(QStringLiteral("confirmAccept"));
        // The dialog closes on the answer, not on success, so the failure has to be told by a
        // message on the page.
        ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
        EXPECT_TRUE(f.waitForMessage(QStringLiteral("Error: refused by the test")));
        EXPECT_EQ(f.storedStatus(id), "pending");
    }
    {
        // Recording that fails: "Error: …" over the sheet, which keeps what was typed.
        DetailFixture f(QStringLiteral("admin"), refusing("POST", QStringLiteral("payments")));
        const QString id = f.line(400, "pending");
        f.openDetail(id);
        f.openSheet();
        f.inModal<QLineEdit>(QStringLiteral("paymentReference"))->setText(QStringLiteral("REF-1"));
        // 150 is a good amount, so the field shows no error. The refusal comes later, from the
        // backend, and appears as a message.
        EXPECT_EQ(f.submit(QStringLiteral("150")), "");
        EXPECT_TRUE(f.waitForMessage(QStringLiteral("Error: ")));
        ASSERT_NE(f.sheet(), nullptr);
        // If the sheet stayed in its saving state, the user could not try again with the values it
        // kept.
        EXPECT_FALSE(f.sheet()->isSaving());
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), "150");
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentReference"))->text(), "REF-1");
        EXPECT_EQ(f.storedStatus(id), "pending");
    }
}

TEST(InvoiceDetail, PaymentsOutOfReachShowTheErrorInTheHistoryOnly)
{
    DetailFixture f;
    const QString id = f.line(400, "partial");
    serviceInsert(QStringLiteral("payments"),
                  {{"fee_assignment_id", id},
                   {"amount", 100},
                   {"method", "cash"},
                   {"reference", "R-7"},
                   {"paid_at", "2026-02-03T09:05:00+00:00"}});
    // Read while the backend can be reached and handed to the second screen below, which could not
    // fetch it for itself.
    const FeeAssignmentWithDetails record = f.record(id);

    // Online the payment shows with its method, time and reference.
    f.openDetail(id);
    EXPECT_EQ(f.shown(QStringLiteral("paymentDetail")), "Cash · 3 Feb 2026, 09:05");
    EXPECT_EQ(f.shown(QStringLiteral("paymentReference")), "Ref: R-7");
    // 400 billed less the 100 paid.
    EXPECT_EQ(f.balance(), "R300,00 remaining");

    auto offline = offlineScope(f.scope);
    // Built directly on the offline container and not through the router. It is declared after
    // that scope and so destroyed before it, which keeps the container alive as long as the screen
    // uses it.
    InvoiceDetailScreen screen(offline->container(), id, record);
    screen.resize(600, 900);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<QLabel *>(QStringLiteral("invoicePaymentsError")); }));
    EXPECT_TRUE(screen.findChild<QLabel *>(QStringLiteral("invoicePaymentsError"))->text().startsWith("Error: "));
    // The full 400 and not 300: with the payments unread, the header can go by nothing but the
    // record.
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("invoiceHeaderAmount"))->text(), "R400,00");
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("invoiceFeeRowValue"))->text(), "Tuition");
    // The strip must not exist at all. A remainder worked out without the payments would claim
    // that the whole amount is still owed.
    EXPECT_EQ(screen.findChild<QWidget *>(QStringLiteral("invoiceBalance")), nullptr);
}

namespace {

// Sends everything on; while held, the answers of payment reads wait.
class HeldPayments final : public platform::backend::HttpTransport {
public:
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        // The table has to be checked before the request is moved into the network call, as a
        // moved-from request can no longer be relied on.
        const bool payments = RewritingTransport::isTable(request, "GET", QStringLiteral("payments"));
        auto sending = network_.send(std::move(request));
        platform::backend::HttpResponse response = co_await std::move(sending);
        // The request has already been sent, so it is the answer that is kept back. The flag is
        // tested again after each wake-up, and an answer that arrives after release() passes
        // without waiting.
        while (payments && held_)
            co_await qCoro(&gate_, &QObject::objectNameChanged);
        co_return response;
    }
    // The flag must drop before the name changes. The signal can resume a waiting read right
    // inside setObjectName, and a read that still saw held_ as true would wait again with nothing
    // left to wake it. A second call would emit nothing, since Qt signals only a name that
    // differs.
    void release()
    {
        held_ = false;
        gate_.setObjectName(QStringLiteral("released"));
    }

private:
    platform::backend::NetworkTransport network_{std::chrono::seconds(5)};
    // Serves purely as something to wait on; its name has no meaning beyond the change signal.
    QObject gate_;
    bool held_ = true;
};

// R1000 with R400 paid.
QString partlyPaid(DetailFixture &f)
{
    const QString id = f.line(1000, "pending");
    // Inserted past the payment sheet, so the app learns of the 400 only by reading the payments.
    serviceInsert(QStringLiteral("payments"), {{"fee_assignment_id", id}, {"amount", 400}, {"method", "cash"}});
    return id;
}

} // namespace

// "Record Payment" offers what remains by the payments as stored when it is
// pressed; without them no sheet opens, so R1000 is never offered again.
TEST(InvoiceDetail, TheSheetOpensOnlyWithThePaymentsRead)
{
    {
        // The read fails: said, and no sheet.
        DetailFixture f(QStringLiteral("admin"), refusing("GET", QStringLiteral("payments")));
        // Writing the payment is not affected, since only GET is refused. The line really has 400
        // paid, and the app cannot find that out.
        const QString id = partlyPaid(f);
        f.openDetail(id);
        f.click(QStringLiteral("invoiceRecordPayment"));
        EXPECT_TRUE(f.waitForMessage(QStringLiteral("Error: ")));
        EXPECT_EQ(f.top(), nullptr) << "no sheet";
    }
    {
        // The read has not answered: the press waits for it, the button off meanwhile.
        auto held = std::make_shared<HeldPayments>();
        AppTestScope::Options options;
        // held is kept as well as handed over, because the test has to open the gate later.
        options.transport = held;
        DetailFixture f(QStringLiteral("admin"), options);
        const QString id = partlyPaid(f);
        // Pushed together with its record, so the page can draw the header and the button although
        // the payments have not arrived.
        f.router->push(QStringLiteral("/billing/invoices/") + id, f.record(id));
        ASSERT_TRUE(f.waitFor(QStringLiteral("/billing/invoices/") + id));
        ASSERT_TRUE(waitUntil([&] { return f.visible(QStringLiteral("invoiceRecordPayment")); }));
        f.click(QStringLiteral("invoiceRecordPayment"));
        // Rounds of event handling give a sheet that opens too early the chance to appear. Without
        // them the next check would pass simply because nothing had run yet.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(f.top(), nullptr) << "no sheet before the payments are read";
        EXPECT_FALSE(f.get<QPushButton>(QStringLiteral("invoiceRecordPayment"))->isEnabled());
        held->release();
        ASSERT_TRUE(waitUntil([&] { return f.sheet() != nullptr && f.sheet()->isVisible(); }));
        // 1000 less the 400 that was held back. 1000 here would mean that the sheet had not waited
        // for the answer.
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), "600.00");
        f.top()->dismiss();
        // The button must come back once the sheet is gone, or the page would allow a single
        // press.
        EXPECT_TRUE(waitUntil([&] { return f.get<QPushButton>(QStringLiteral("invoiceRecordPayment"))->isEnabled(); }));
    }
    {
        // A payment stored but its answer lost; the sheet closed and opened
        // again: the payments are read again, and what remains is offered.
        auto transport = std::make_shared<RewritingTransport>();
        // The rewriting happens after the backend has answered, so the payment is stored and only
        // the app is told otherwise. This differs from refusing(), where the write never takes
        // place.
        transport->rewrite = [](const platform::backend::HttpRequest &request,
                                platform::backend::HttpResponse &response) {
            if (RewritingTransport::isTable(request, "POST", QStringLiteral("payments")))
                response = RewritingTransport::jsonResponse(503, R"({"message":"connection lost"})");
        };
        AppTestScope::Options options;
        options.transport = transport;
        DetailFixture f(QStringLiteral("admin"), options);
        const QString id = partlyPaid(f);
        f.openDetail(id);
        f.openSheet();
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), "600.00");
        // Half of the 600 remaining, so a second offer based on old payments can be told from a
        // fresh one.
        EXPECT_EQ(f.submit(QStringLiteral("300")), "");
        EXPECT_TRUE(f.waitForMessage(QStringLiteral("The connection dropped before the answer came — it may have been "
                                                    "saved.")));
        // The first payment of 400 and the one whose answer was lost.
        ASSERT_EQ(f.storedPayments(id).size(), 2) << "stored all the same";
        f.top()->dismiss();
        ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
        f.openSheet();
        // 1000 less 400 and 300. An offer of 600 would invite the user to pay the lost 300 a
        // second time.
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), "300.00");
    }
}

// "Total due" is what the line billed, on the page and on the sheet alike;
// what is still owed is the headline, "of" the billed total once part is
// paid, and "remaining" below the payments and on the sheet.
TEST(InvoiceDetail, TotalDueIsWhatTheLineBilledAndWhatIsOwedIsRemaining)
{
    struct Row {
        const char *language;
        double paid;
        QString headline;
        QString billedOf; // empty: not shown
        QString total; // the sheet's
        QString remaining; // the strip's and the sheet's; empty: the sheet shows none
        QString amount; // prefilled
    };
    // 3800 billed less 1800 paid leaves 2000, while "Total due" stays at 3800 throughout. The
    // Afrikaans row changes the words and not the amounts, and the prefilled text stays plain,
    // without a thousands mark.
    const Row rows[] = {
        {"en", 0, "R3\u00a0800,00", "", "Total due: R3\u00a0800,00", "", "3800.00"},
        {"en", 1800, "R2\u00a0000,00", "of R3\u00a0800,00", "Total due: R3\u00a0800,00", "R2\u00a0000,00 remaining",
         "2000.00"},
        {"af", 1800, "R2\u00a0000,00", "van R3\u00a0800,00", "Totaal verskuldig: R3\u00a0800,00", "R2\u00a0000,00 oor",
         "2000.00"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.paid));
        AppTestScope::Options options;
        // The language is set through the system languages, so it has to be in the options before
        // the fixture starts the app.
        options.systemLanguages = {QString::fromLatin1(row.language)};
        DetailFixture f(QStringLiteral("admin"), options);
        const QString id = f.line(3800, row.paid > 0 ? "partial" : "pending");
        if (row.paid > 0)
            serviceInsert(QStringLiteral("payments"),
                          {{"fee_assignment_id", id}, {"amount", row.paid}, {"method", "eft"}});
        f.openDetail(id);
        // The headline follows the line as stored, with its payments.
        EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("invoiceHeaderAmount")) == row.headline; }))
            << f.shown(QStringLiteral("invoiceHeaderAmount")).toStdString();
        EXPECT_EQ(f.visible(QStringLiteral("invoiceHeaderBilled")), !row.billedOf.isEmpty());
        if (!row.billedOf.isEmpty()) {
            EXPECT_EQ(f.shown(QStringLiteral("invoiceHeaderBilled")), row.billedOf);
        }
        // language is a char pointer; making one side a std::string compares the text and not the
        // addresses.
        EXPECT_EQ(f.shown(QStringLiteral("invoiceTotalRowLabel")),
                  row.language == std::string("af") ? "Totaal verskuldig" : "Total due");
        EXPECT_EQ(f.shown(QStringLiteral("invoiceTotalRowValue")), "R3\u00a0800,00");
        if (!row.remaining.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return f.shown(QStringLiteral("invoiceBalanceText")) == row.remaining; }))
                << f.shown(QStringLiteral("invoiceBalanceText")).toStdString();
        }
        f.openSheet();
        EXPECT_EQ(f.inModal<QLabel>(QStringLiteral("paymentSheetTotal"))->text(), row.total);
        auto *remaining = f.inModal<QLabel>(QStringLiteral("paymentSheetRemaining"));
        // The label may be missing or merely hidden when nothing has been paid, and both count as
        // not shown. Visibility is asked relative to the sheet, so it does not depend on the
        // windows around it.
        EXPECT_EQ(remaining && remaining->isVisibleTo(f.sheet()), !row.remaining.isEmpty());
        if (remaining && !row.remaining.isEmpty()) {
            EXPECT_EQ(remaining->text(), row.remaining);
        }
        EXPECT_EQ(f.inModal<QLineEdit>(QStringLiteral("paymentAmount"))->text(), row.amount);
        f.top()->dismiss();
    }
}

TEST(InvoiceDetail, WithoutARecordASpinnerABackArrowAndNoRequest)
{
    // Requests naming the line: the home page's own billing reads may still
    // be on their way when the route is pushed.
    auto transport = std::make_shared<RewritingTransport>();
    // Shared between the test and the lambda, which the transport keeps for as long as it lives.
    auto lineRequests = std::make_shared<int>(0);
    transport->answer =
        [lineRequests](
            const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        // Counts and then lets the request go on, so the app behaves as usual. Matching on the id
        // in the address leaves the other billing reads out of the count.
        if (request.url.toString().contains(QStringLiteral("some-line")))
            ++*lineRequests;
        return std::nullopt;
    };
    AppTestScope::Options options;
    options.transport = transport;
    DetailFixture f(QStringLiteral("admin"), options);
    // No record goes with the route, unlike the other pushes of this page in these tests.
    f.router->push(QStringLiteral("/billing/invoices/some-line"));
    ASSERT_TRUE(f.waitFor(QStringLiteral("/billing/invoices/some-line")));
    // Gives a request that should not be made the time to start; the count of 0 would mean little
    // if it were read straight after the push.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(f.visible(QStringLiteral("invoiceDetailLoading")));
    EXPECT_EQ(*lineRequests, 0);
    // No dead end: its back arrow leads back.
    f.click(QStringLiteral("invoiceDetailBack"));
    EXPECT_TRUE(f.waitFor(QStringLiteral("/home")));
}
