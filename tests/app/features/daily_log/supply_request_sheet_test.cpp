/*
 * Drives the supply request sheet through its real widgets and compares what it shows with what it
 * posts and what the backend then holds. SheetFixture starts an app, signs in, opens the sheet in
 * a modal and, when online, sits on the transport to record inserts and to lose chosen answers.
 * The tests click chips, type notes and press send, then wait for a message before they look at
 * rows, because sending finishes later. They cover plain sends, resends after a lost answer,
 * fulfilling, working offline and the age texts.
 */
#include "app/features/daily_log/supply_request_sheet.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/multi_select_chips.h"
#include "tests/app/features/daily_log/daily_log_test_support.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"

#include <QJsonDocument>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// What the sheet says when its request (one item) may have been stored.
const QString kMayHaveBeenSaved = QStringLiteral(
    "The connection dropped before the answer came — it may have been saved. Press “Send Request” again here, "
    "without changing anything, to finish safely.");

// Opens one sheet for one child. The transport callbacks capture this, so a fixture must stay
// where it was constructed.
struct SheetFixture {
    // The bodies of the inserts into supply_requests.
    QList<QJsonArray> inserts;
    // How many answers to those inserts to lose after the backend stored them.
    int answersToLose = 0;
    // Declared after inserts and answersToLose, so it is destroyed before them: the callbacks of
    // its transport use both.
    std::unique_ptr<AppScreenFixture> f;
    // Not owned here. A successful send closes the modal, so use sheet and send() only while it is
    // still open.
    SupplyRequestSheet *sheet = nullptr;

    // Offline options come from a scope that has signed in already.
    SheetFixture(const LogDay &day, AppTestScope::Options options = {})
    {
        // An empty url means the online setup. With offline options the given transport is kept,
        // so inserts stays empty and answersToLose has no effect.
        const bool online = options.url.isEmpty();
        if (online) {
            auto recorder = std::make_shared<RewritingTransport>();
            recorder->answer = [this](const platform::backend::HttpRequest &request) {
                if (RewritingTransport::isTable(request, "POST", QStringLiteral("supply_requests")))
                    inserts << QJsonDocument::fromJson(request.body).array();
                // No answer of its own: the request is only recorded and still goes on to the
                // backend.
                return std::optional<platform::backend::HttpResponse>();
            };
            recorder->rewrite = [this](const platform::backend::HttpRequest &request,
                                       platform::backend::HttpResponse &response) {
                // The backend has already handled the request here, so the row exists although the
                // sheet sees a 503. With answersToLose at 1 the first insert loses its answer and
                // drops the count to 0, and the next insert gets its real one.
                if (answersToLose > 0 &&
                    RewritingTransport::isTable(request, "POST", QStringLiteral("supply_requests"))) {
                    --answersToLose;
                    response = RewritingTransport::jsonResponse(503, R"({"message":"connection lost"})");
                }
            };
            options.transport = recorder;
        }
        f = std::make_unique<AppScreenFixture>(std::move(options));
        if (online) {
            signIn(f->scope, day.school.admin);
            // Sign-in leads to /home; the sheet is opened only after that navigation has finished.
            f->waitFor("/home");
        }
        sheet = new SupplyRequestSheet(f->scope.container(), day.child.id(), day.school.id, f->app->host());
        (new platform::ui::ModalSheet(f->app->host(), sheet))->open();
        // The outstanding requests are loaded by now, so a test can read pending() or click
        // straight away.
        waitUntil([&] { return !sheet->isLoading(); });
    }
    void choose(SupplyItem item)
    {
        // Chips are looked up by wire string, such as "wet_wipes". A click toggles, so choosing
        // the same item twice takes it out again.
        QTest::mouseClick(sheet->findChild<platform::ui::MultiSelectChips *>("supplyItems")->chip(wireString(item)),
                          Qt::LeftButton);
    }
    void type(const QString &name, const QString &text) { QTest::keyClicks(sheet->findChild<QLineEdit *>(name), text); }
    QPushButton *send() const { return sheet->findChild<QPushButton *>("supplySend"); }
};

} // namespace

// Each case runs on its own school and child, so the row count at the end covers that case's send
// alone.
TEST(SupplyRequestSheet, SendsOneRowPerChosenItemInTheOrderChosen)
{
    struct Case {
        const char *what;
        QList<SupplyItem> items;
        QString custom;
        QString notes;
        QString label;
        QString message;
        QList<std::pair<QString, QJsonValue>> rows; // item, custom_item
    };
    // Text is trimmed and blank text becomes null: "  running low " is sent as "running low", "
    // blanket " as "blanket", and "   " as null.
    const Case cases[] = {
        {"one item",
         {SupplyItem::wetWipes},
         "",
         "  running low ",
         "Send Request",
         "1 supply request sent",
         {{"wet_wipes", QJsonValue()}}},
        {"nappies, then other with a custom item",
         {SupplyItem::nappies, SupplyItem::other},
         " blanket ",
         "",
         "Send Requests",
         "2 supply requests sent",
         {{"nappies", QJsonValue()}, {"other", "blanket"}}},
        {"other with a blank custom item",
         {SupplyItem::other},
         "   ",
         "",
         "Send Request",
         "1 supply request sent",
         {{"other", QJsonValue()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LogDay day = freshLogDay();
        SheetFixture s(day);
        // Nothing is chosen yet, and a request without an item cannot be sent.
        EXPECT_FALSE(s.send()->isEnabled());
        for (SupplyItem item : c.items)
            s.choose(item);
        // The cases that give a custom text all choose other, and the chips are clicked before
        // this field is typed into.
        if (!c.custom.isEmpty())
            s.type("supplyCustomItem", c.custom);
        s.type("supplyNotes", c.notes);
        EXPECT_EQ(s.send()->text(), c.label);
        QTest::mouseClick(s.send(), Qt::LeftButton);
        ASSERT_TRUE(s.f->waitForMessage(c.message));
        EXPECT_EQ(s.f->app->host()->modalCount(), 0);
        // All items travel in one insert, as an array with one object per item. The assertion also
        // guards the index on the next line.
        ASSERT_EQ(s.inserts.size(), 1);
        const QJsonArray sent = s.inserts[0];
        ASSERT_EQ(sent.size(), c.rows.size());
        for (int i = 0; i < sent.size(); ++i) {
            const QJsonObject row = sent[i].toObject();
            EXPECT_EQ(row.value("item").toString(), c.rows[i].first);
            // A missing key reads as undefined, which does not equal the null QJsonValue(). The
            // column therefore has to be sent explicitly as null, not left out.
            EXPECT_EQ(row.value("custom_item"), c.rows[i].second);
            EXPECT_EQ(row.value("notes"), c.notes.trimmed().isEmpty() ? QJsonValue() : QJsonValue(c.notes.trimmed()));
            EXPECT_EQ(row.value("requested_by").toString(), day.school.admin.id);
            EXPECT_EQ(row.value("child_id").toString(), day.child.id());
        }
        EXPECT_EQ(serviceRows("supply_requests", "child_id=eq." + day.child.id()).size(), c.rows.size());
    }
}

// The first press stores nappies but its answer is lost. The second press asks for nappies and
// sunscreen and reports 2, and the table must then hold two rows, not three.
TEST(SupplyRequestSheet, PressedAgainAfterALostAnswerStoresEachRequestOnce)
{
    const LogDay day = freshLogDay();
    SheetFixture s(day);
    s.choose(SupplyItem::nappies);
    s.answersToLose = 1;
    QTest::mouseClick(s.send(), Qt::LeftButton);
    ASSERT_TRUE(s.f->waitForMessage(kMayHaveBeenSaved)) << "told as unknown, not as a failure";
    EXPECT_EQ(s.f->app->host()->modalCount(), 1) << "the sheet stays open to send again";
    ASSERT_EQ(serviceRows("supply_requests", "child_id=eq." + day.child.id()).size(), 1) << "stored all the same";

    // One more item chosen before the second press: the first is not sent twice.
    s.choose(SupplyItem::sunscreen);
    QTest::mouseClick(s.send(), Qt::LeftButton);
    ASSERT_TRUE(s.f->waitForMessage("2 supply requests sent"));
    QStringList items;
    for (const QJsonValue &row : serviceRows("supply_requests", "child_id=eq." + day.child.id()))
        items << row.toObject().value("item").toString();
    // The query asks for no order, so the names are sorted before they are compared.
    items.sort();
    EXPECT_EQ(items, QStringList({"nappies", "sunscreen"}));
}

// The button reads by the number of items chosen, and so does the message
// after a lost answer.
TEST(SupplyRequestSheet, ALostAnswerIsToldNamingTheButtonAsItRead)
{
    const struct {
        QList<SupplyItem> items;
        QString button;
    } cases[] = {
        {{SupplyItem::nappies}, "Send Request"},
        {{SupplyItem::nappies, SupplyItem::sunscreen}, "Send Requests"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        const LogDay day = freshLogDay();
        SheetFixture s(day);
        for (SupplyItem item : c.items)
            s.choose(item);
        s.answersToLose = 1;
        QTest::mouseClick(s.send(), Qt::LeftButton);
        // Only the button name varies in this text: one item gives “Send Request”, two give “Send
        // Requests”.
        EXPECT_TRUE(
            s.f->waitForMessage("The connection dropped before the answer came — it may have been saved. Press “" +
                                c.button + "” again here, without changing anything, to finish safely."));
        EXPECT_EQ(s.send()->text(), c.button);
    }
}

// Pressed again after a lost answer with what it asks changed: what was
// pressed last is what stays open, once.
TEST(SupplyRequestSheet, PressedAgainAfterALostAnswerWithItsNotesOrItemChangedKeepsWhatWasPressedLast)
{
    // stored counts every row of the child, open only the unfulfilled ones. An unchanged resend
    // leaves 1 row; a changed one leaves 2, of which just the later is open.
    const struct {
        const char *name;
        std::function<void(SheetFixture &)> change;
        QStringList open; // "item: notes"
        int stored;
    } cases[] = {
        {"unchanged", [](SheetFixture &) {}, {"nappies: Size 4"}, 1},
        {"notes changed", [](SheetFixture &s) { s.type("supplyNotes", " please"); }, {"nappies: Size 4 please"}, 2},
        {"item changed",
         [](SheetFixture &s) {
             // The first click takes nappies out again, so sunscreen is the only item in the
             // second send. The notes typed before stay as they were.
             s.choose(SupplyItem::nappies);
             s.choose(SupplyItem::sunscreen);
         },
         {"sunscreen: Size 4"},
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LogDay day = freshLogDay();
        SheetFixture s(day);
        s.choose(SupplyItem::nappies);
        s.type("supplyNotes", "Size 4");
        s.answersToLose = 1;
        QTest::mouseClick(s.send(), Qt::LeftButton);
        // The change must come after this message, when the first request is stored and its answer
        // is known to be lost.
        ASSERT_TRUE(s.f->waitForMessage(kMayHaveBeenSaved));
        c.change(s);
        QTest::mouseClick(s.send(), Qt::LeftButton);
        ASSERT_TRUE(s.f->waitForMessage("1 supply request sent"));
        QStringList open;
        // The filter drops the row that the changed send replaced; without it both rows would be
        // listed.
        for (const QJsonValue &row :
             serviceRows("supply_requests", "child_id=eq." + day.child.id() + "&is_fulfilled=eq.false"))
            open << row["item"].toString() + ": " + row["notes"].toString();
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(serviceRows("supply_requests", "child_id=eq." + day.child.id()).size(), c.stored);
    }
}

// Both rows are stored before the fixture opens the sheet, since it loads the outstanding requests
// on opening. The food row is already fulfilled, so just one is pending.
TEST(SupplyRequestSheet, ListsOutstandingRequestsAndMarksThemFulfilled)
{
    const LogDay day = freshLogDay();
    const QJsonObject stored = serviceInsert("supply_requests",
                                             QJsonObject{{"school_id", day.school.id},
                                                         {"child_id", day.child.id()},
                                                         {"item", "other"},
                                                         {"custom_item", "Blanket"},
                                                         {"notes", "the blue one"}})
                                   .at(0)
                                   .toObject();
    serviceInsert(
        "supply_requests",
        QJsonObject{
            {"school_id", day.school.id}, {"child_id", day.child.id()}, {"item", "food"}, {"is_fulfilled", true}});
    SheetFixture s(day);
    ASSERT_EQ(s.sheet->pending().size(), 1);
    EXPECT_TRUE(s.sheet->findChild<QWidget *>("supplyPending")->isVisibleTo(s.sheet));
    // For the item other, the custom text serves as the name.
    EXPECT_EQ(s.sheet->findChild<QLabel *>("supplyPendingName")->text(), "Blanket");
    const QString id = stored.value("id").toString();
    // The button's object name ends in the request's id, which ties the click to that row.
    QTest::mouseClick(s.sheet->findChild<QPushButton *>("supplyFulfilled_" + id), Qt::LeftButton);
    ASSERT_TRUE(s.f->waitForMessage("Blanket marked fulfilled"));
    EXPECT_TRUE(s.sheet->pending().isEmpty());
    // isVisibleTo asks whether the section would show if the sheet did, so the result does not
    // depend on the window itself being on screen.
    EXPECT_FALSE(s.sheet->findChild<QWidget *>("supplyPending")->isVisibleTo(s.sheet));
    EXPECT_TRUE(serviceRows("supply_requests", "id=eq." + id).at(0).toObject().value("is_fulfilled").toBool());
}

TEST(SupplyRequestSheet, OfflineASendFailsAndNothingIsQueued)
{
    const LogDay day = freshLogDay();
    // This scope exists to sign in online first, because offlineOptions takes its settings from a
    // signed-in scope. It is closed before the fixture starts its own.
    auto online = signedIn(day);
    const AppTestScope::Options options = offlineOptions(*online);
    online.reset();
    SheetFixture s(day, options);
    EXPECT_TRUE(s.sheet->pending().isEmpty());
    s.choose(SupplyItem::nappies);
    QTest::mouseClick(s.send(), Qt::LeftButton);
    // No answer: as after a lost one, sending again here is what finishes it.
    ASSERT_TRUE(s.f->waitForMessage(kMayHaveBeenSaved));
    EXPECT_EQ(s.f->app->host()->modalCount(), 1) << "the sheet stays open to send again";
    EXPECT_TRUE(s.send()->isEnabled());
    // The failed send must not be left behind as a pending operation; the open sheet is the one
    // place to repeat it.
    EXPECT_TRUE(pendingOperations(s.f->scope).empty());
}

// Ages are cut to whole units, not rounded: 30 s gives 0m, 5400 s (1.5 hours) gives 1h, and 47
// hours gives 1d. A time 150 s ahead of now is -2.5 minutes and is cut towards zero, to -2m rather
// than -3m. Passing now in keeps the results independent of the clock.
TEST(SupplyRequestSheet, AgesCountWholeUnits)
{
    AppTestScope scope;
    const auto texts = scope.container().read(appLocalizationsProvider);
    const QDateTime now(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC);
    const std::pair<qint64, const char *> cases[] = {
        {30, "0m ago"}, {90 * 60, "1h ago"}, {47 * 3600, "1d ago"}, {-150, "-2m ago"}};
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(supplyRequestAge(now.addSecs(-seconds), now, *texts), expected) << seconds;
    // Only the ending is checked, so the text before the age is left open here.
    EXPECT_TRUE(supplyRequestWhen(now.addSecs(-60), now, *texts).endsWith(" · 1m ago"));
}
