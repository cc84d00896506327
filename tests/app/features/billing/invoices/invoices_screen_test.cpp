// The invoice list against the stand-in: the status pills, the search on the
// device, the empty state, and opening a line with its record.
#include "app/features/billing/invoice_detail_screen.h"
#include "app/features/billing/invoices_screen.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/search_field.h"
#include "platform/ui/status_pill.h"
#include "shared/zumbel_empty_state.h"
#include "tests/app/features/billing/invoices/invoice_fixture.h"

#include <QAction>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Children are "<first> Test"; Ava belongs to "Smith Household", Ben and Cia to no family.
struct ListFixture : InvoiceFixture {
    // Maps a name made of child and fee, such as "avaSwimming", to the id its insert returned.
    // rows() walks this map to find tiles, so a line added without a key here would never appear
    // in its result.
    QHash<QString, QString> ids; // short name -> line id

    // The base fixture has already signed in when this body runs. The lines are stored before the
    // list route is pushed, so the list's first read finds them.
    ListFixture()
    {
        const QString family = addFamily(school.schoolId, QStringLiteral("Smith Household"));
        const QString ava = addChild(school.schoolId, school.classId, family, QStringLiteral("Ava"), "2021-03-01");
        const QString ben = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"),
                                     "2020-05-01");
        const QString cia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Cia"),
                                     "2020-06-01");
        const QString tuition = addFee(QStringLiteral("Tuition — March 2026"));
        const QString swimming = addFee(QStringLiteral("Swimming"));
        // The five lines carry five different statuses, so a status pill picks exactly one. The
        // fees are due in ten days, which keeps the pending and partial lines from counting as
        // overdue by date.
        ids["avaTuition"] = addLine(tuition, ava, 1000, 0, "pending");
        ids["avaSwimming"] = addLine(swimming, ava, 200, 0, "cancelled");
        ids["benTuition"] = addLine(tuition, ben, 1000, 0, "paid");
        // Stored as overdue although its fee is due in ten days: the Overdue pill must also keep a
        // line whose stored status says so.
        ids["benSwimming"] = addLine(swimming, ben, 200, 0, "overdue");
        ids["ciaTuition"] = addLine(tuition, cia, 1000, 0, "partial");
        router->push(QStringLiteral("/billing/invoices"));
        waitFor(QStringLiteral("/billing/invoices"));
    }

    InvoicesScreen *screen() const { return get<InvoicesScreen>(QStringLiteral("invoicesScreen")); }
    // Waits for the data of the filter the screen holds at this moment, so it has to run after the
    // pill was clicked. A value that is still loading is not accepted, since its rows could be
    // about to change.
    void settle()
    {
        const auto filter = screen()->statusFilter();
        EXPECT_TRUE(waitUntil([&] {
            const auto v = scope.container().read(feeAssignmentsProvider(filter));
            return v.hasValue() && !v.isLoading();
        }));
        // The provider can be ready before the widgets have caught up; the queued events are run
        // here so that the tiles match the data.
        QCoreApplication::processEvents();
    }
    // The short names of the tiles shown, sorted.
    QStringList rows()
    {
        // Without this wait the loop could read tiles left from the filter before.
        settle();
        QStringList shown;
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            if (visible(QStringLiteral("invoiceTile_") + it.value()))
                shown << it.key();
        // QHash iterates in no fixed order, so the names are sorted to compare with the expected
        // lists, which are written sorted.
        shown.sort();
        return shown;
    }
    void pill(const QString &key) { click(QStringLiteral("invoicesPill_") + key); }
    // Replaces the whole query, so the searches of successive table rows do not add up.
    void search(const QString &text) { get<QLineEdit>(QStringLiteral("invoicesSearch"))->setText(text); }
};

} // namespace

// One fixture serves the whole table. That works because both the pill and the query are set again
// for each row, leaving nothing over from the row before.
TEST(InvoiceList, FilterAndQueryChooseTheRows)
{
    ListFixture f;
    struct Row {
        QString pill;
        QString query;
        QStringList expected; // sorted
    };
    const Row rows[] = {
        {"all", "", {"avaSwimming", "avaTuition", "benSwimming", "benTuition", "ciaTuition"}}, // cancelled too
        {"pending", "", {"avaTuition"}},
        {"overdue", "", {"benSwimming"}},
        {"partial", "", {"ciaTuition"}},
        {"paid", "", {"benTuition"}},
        {"all", "swim", {"avaSwimming", "benSwimming"}}, // the fee name alone
        {"all", "household", {"avaSwimming", "avaTuition"}}, // the family alone
        {"all", "smith ", {"avaSwimming", "avaTuition"}}, // the space is inside the family's name
        {"all", "test ", {}}, // not trimmed: no name has a blank after "Test"
        {"all", "BEN", {"benSwimming", "benTuition"}}, // lower-cased before comparing
        {"overdue", "swim", {"benSwimming"}},
        {"pending", "ben", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE((row.pill + " / \"" + row.query + "\"").toStdString());
        f.pill(row.pill);
        f.search(row.query);
        EXPECT_EQ(f.rows(), row.expected);
        const bool empty = row.expected.isEmpty();
        // Checked in both directions: the empty state shows when no tile does, and is hidden as
        // soon as there is one.
        EXPECT_EQ(f.visible(QStringLiteral("invoicesEmpty")), empty);
        if (empty) {
            auto *state = f.get<ZumbelEmptyState>(QStringLiteral("invoicesEmpty"));
            EXPECT_EQ(state->titleLabel()->text(), "No invoices found");
            // The row "pending" with "ben" is the telling one: the Pending pill is chosen there
            // and the subtitle still reads "All".
            EXPECT_EQ(state->subtitleLabel()->text(), "All") << "whatever the pill";
        }
    }
}

TEST(InvoiceList, ClearButtonTilesAndOpeningALine)
{
    ListFixture f;
    f.search(QStringLiteral("swim"));
    // Two of the five lines match "swim", so the count of five further down can only come from the
    // cleared query.
    ASSERT_EQ(f.rows().size(), 2);
    auto *field = f.get<platform::ui::SearchField>(QStringLiteral("invoicesSearch"));
    ASSERT_TRUE(field->clearAction()->isVisible());
    field->clearAction()->trigger();
    EXPECT_EQ(f.rows().size(), 5) << "the × empties the query";
    EXPECT_TRUE(field->text().isEmpty());

    // addFee's default due date is ten days from today, so the expected text is worked out from
    // the same offset.
    const QString due = QLocale(QLocale::English).toString(QDate::currentDate().addDays(10), "d MMM yyyy");
    struct Tile {
        QString name;
        QString child;
        QString amount;
        QString status;
        QColor statusColor;
        // The tile's last text: the family and the due date joined by a dot, or the due date alone
        // for a child without a family.
        QString third;
    };
    const Tile tiles[] = {
        {"avaTuition", "Ava Test", "R1\u00a0000,00", "Pending", QColor(0xA5, 0xD4, 0xDC),
         "Smith Household · Due " + due},
        {"avaSwimming", "Ava Test", "R200,00", "Cancelled", QColor(0x9E, 0x9E, 0x9E), "Smith Household · Due " + due},
        {"benSwimming", "Ben Test", "R200,00", "Overdue", QColor(0xE7, 0x9A, 0x9A), "Due " + due}, // no family
    };
    for (const Tile &t : tiles) {
        SCOPED_TRACE(t.name.toStdString());
        auto *tile = f.get(QStringLiteral("invoiceTile_") + f.ids[t.name]);
        EXPECT_EQ(tile->findChild<QLabel *>("invoiceTileChild")->text(), t.child);
        EXPECT_EQ(tile->findChild<QLabel *>("invoiceTileAmount")->text(), t.amount);
        auto *badge = tile->findChild<platform::ui::StatusPill *>("invoiceTileStatus");
        EXPECT_EQ(badge->text(), t.status);
        // The English label lower-cased is the stored status, "Cancelled" giving "cancelled", so
        // the badge's colour is compared with the one the app assigns to that status.
        EXPECT_EQ(badge->color(), bgColor(feeAssignmentStatusFromString(t.status.toLower())));
        EXPECT_EQ(tile->findChild<QLabel *>("invoiceTileDue")->text(), t.third);
    }

    // A tap opens the line's detail with its record.
    f.click(QStringLiteral("invoiceTile_") + f.ids["benSwimming"]);
    ASSERT_TRUE(f.waitFor(QStringLiteral("/billing/invoices/") + f.ids["benSwimming"]));
    // The route can change before the detail has built its widgets, so the header is awaited
    // separately before its text is read.
    ASSERT_TRUE(waitUntil([&] { return f.find(QStringLiteral("invoiceHeaderAmount")) != nullptr; }));
    EXPECT_EQ(f.shown(QStringLiteral("invoiceHeaderAmount")), "R200,00");
    EXPECT_EQ(f.shown(QStringLiteral("invoiceFeeRowValue")), "Swimming");
}

// Uses the plain fixture, because the five lines of ListFixture would show up under the same
// pills.
TEST(InvoiceList, OpenLinesPastTheirDueDateAreOverdue)
{
    // Nothing writes "overdue": the due date decides, in the pill and the badge.
    InvoiceFixture f;
    const QString ben = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Ben"),
                                 "2020-05-01");
    const QDate past = QDate::currentDate().addDays(-3);
    const QString pending = f.addLine(f.addFee(QStringLiteral("Tuition"), past), ben, 300, 0, "pending");
    const QString partial = f.addLine(f.addFee(QStringLiteral("Art"), past), ben, 200, 0, "partial");
    // The counterexample: equally late, but paid, so the date must not make it overdue.
    const QString paid = f.addLine(f.addFee(QStringLiteral("Swimming"), past), ben, 100, 0, "paid");
    f.router->push(QStringLiteral("/billing/invoices"));
    ASSERT_TRUE(f.waitFor(QStringLiteral("/billing/invoices")));
    f.click(QStringLiteral("invoicesPill_overdue"));
    EXPECT_TRUE(waitUntil([&] {
        return f.visible(QStringLiteral("invoiceTile_") + pending) &&
            f.visible(QStringLiteral("invoiceTile_") + partial);
    }));
    // An absence proves something only once the list has loaded, so this comes after the wait for
    // the two other tiles.
    EXPECT_FALSE(f.visible(QStringLiteral("invoiceTile_") + paid));
    auto *badge =
        f.get(QStringLiteral("invoiceTile_") + pending)->findChild<platform::ui::StatusPill *>("invoiceTileStatus");
    // The line is still stored as "pending"; the badge has to work out its text from the date.
    EXPECT_EQ(badge->text(), "Overdue");
    f.click(QStringLiteral("invoicesPill_pending"));
    EXPECT_TRUE(waitUntil([&] { return f.visible(QStringLiteral("invoicesEmpty")); })) << "not under pending";
}

// An open line's tile shows what is still owed, with what it billed beside
// it once part of it was paid; a paid line shows what it billed.
TEST(InvoiceList, APartPaidLineShowsWhatIsStillOwed)
{
    // One line per row, all billed at 3800. What differs is the payment and whether the due date
    // is past.
    struct Row {
        const char *what;
        int dueInDays;
        // With 0 no payment row is written at all, rather than a payment of nothing.
        double paid;
        QString amount;
        QString billed; // empty: not shown
    };
    // The amount is 3800 less what was paid: 3800 - 1900 = 1900 and 3800 - 1000 = 2800. Paid in
    // full would leave 0, so that tile goes back to the 3800 billed and drops the "of" text.
    const Row rows[] = {
        {"nothing paid", 10, 0, "R3\u00a0800,00", ""},
        {"half paid", 10, 1900, "R1\u00a0900,00", "of R3\u00a0800,00"},
        {"part-paid past its due date", -3, 1000, "R2\u00a0800,00", "of R3\u00a0800,00"},
        {"paid in full", 10, 3800, "R3\u00a0800,00", ""},
    };
    InvoiceFixture f;
    const QString child = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Ben"),
                                   "2020-05-01");
    // Kept in the order of the table, so that lines[i] belongs to rows[i] in the checks below.
    QList<QString> lines;
    for (const Row &row : rows) {
        // The line is written as pending whatever its payment, and the test never sets another
        // status, so the tiles have to reflect the payment row itself.
        lines << f.addLine(f.addFee(QStringLiteral("Tuition"), QDate::currentDate().addDays(row.dueInDays)), child,
                           3800, 0, "pending");
        if (row.paid > 0)
            serviceInsert(QStringLiteral("payments"),
                          {{"fee_assignment_id", lines.last()}, {"amount", row.paid}, {"method", "eft"}});
    }
    f.router->push(QStringLiteral("/billing/invoices"));
    // Waits for the tiles of all four lines, since the loop below looks each one up by id.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(lines.begin(), lines.end(),
                           [&](const QString &id) { return f.visible(QStringLiteral("invoiceTile_") + id); });
    }));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.what);
        auto *tile = f.get(QStringLiteral("invoiceTile_") + lines[i]);
        EXPECT_EQ(tile->findChild<QLabel *>("invoiceTileAmount")->text(), row.amount);
        auto *billed = tile->findChild<QLabel *>("invoiceTileBilled");
        // A label that does not exist and one that exists but is hidden both count as not shown.
        EXPECT_EQ(billed && billed->isVisibleTo(tile), !row.billed.isEmpty());
        // EXPECT does not stop the test, so the pointer is checked again before it is used.
        if (billed && !row.billed.isEmpty()) {
            EXPECT_EQ(billed->text(), row.billed);
        }
    }
}

TEST(InvoiceList, AfrikaansLabels)
{
    // The language goes in through the options because the fixture starts the app and signs in
    // within its constructor; afterwards would be too late.
    AppTestScope::Options options;
    options.systemLanguages = {QStringLiteral("af")};
    InvoiceFixture f(QStringLiteral("admin"), options);
    const QString child = addChild(f.school.schoolId, f.school.classId, std::nullopt, QStringLiteral("Ben"),
                                   "2020-05-01");
    const QString line = f.addLine(f.addFee(QStringLiteral("Swimming")), child, 200, 0, "partial");
    serviceInsert(QStringLiteral("payments"), {{"fee_assignment_id", line}, {"amount", 50}, {"method", "cash"}});
    f.router->push(QStringLiteral("/billing/invoices"));
    ASSERT_TRUE(waitUntil([&] { return f.visible(QStringLiteral("invoiceTile_") + line); }));
    auto *tile = f.get(QStringLiteral("invoiceTile_") + line);
    EXPECT_EQ(tile->findChild<platform::ui::StatusPill *>("invoiceTileStatus")->text(), "Gedeeltelik");
    // 200 billed less the 50 paid in cash leaves 150.
    EXPECT_EQ(tile->findChild<QLabel *>("invoiceTileAmount")->text(), "R150,00") << "what is still owed";
    // Ben has no family, so the text starts with the due date; only the word before the date is
    // compared.
    EXPECT_TRUE(tile->findChild<QLabel *>("invoiceTileDue")->text().startsWith("Verval "));
    // The two lists are matched by position, so a pill added to one needs its partner at the same
    // place in the other.
    const QStringList pills = {"Alles", "Hangend", "Agterstallig", "Gedeeltelik", "Betaal"};
    const QStringList keys = {"all", "pending", "overdue", "partial", "paid"};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(f.get<platform::ui::ChipButton>(QStringLiteral("invoicesPill_") + keys[i])->text(), pills[i]);
    auto *billed = tile->findChild<QLabel *>("invoiceTileBilled");
    // Stops here when the label is missing, because the next line dereferences it.
    ASSERT_NE(billed, nullptr);
    EXPECT_EQ(billed->text(), "van R200,00");
}
