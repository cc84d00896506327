// The window host's modal stack and message bars, driven with real clicks.
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/text_prompt_dialog.h"
#include "platform/ui/time_picker.h"
#include "platform/ui/window_host.h"
#include "tests/support/run_task.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zumbel::platform::ui;
using zumbel::test::waitAtMost;
using zumbel::test::waitUntil;

namespace {

// Gives each test a fresh, visible host of 800 by 600. Several expected numbers below come from
// that size, such as the sheet height of 0.7 times 600.
class WindowHostTest : public ::testing::Test {
public:
    void SetUp() override
    {
        host = std::make_unique<WindowHost>();
        host->resize(800, 600);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Starts task and keeps its outcome once it resolves.
    template<typename T>
    struct Pending {
        // The outer optional says whether the task has resolved, the inner one is its answer.
        // Empty means still open; holding an empty inner value means closed without a result.
        std::optional<std::optional<T>> outcome;
    };
    // Both parameters are taken by value, so the coroutine's frame owns the task and a share of
    // the result. The outcome then has somewhere to go even if the host is destroyed first.
    template<typename T>
    static QCoro::Task<void> collect(QCoro::Task<std::optional<T>> task, std::shared_ptr<Pending<T>> into)
    {
        auto value = co_await std::move(task);
        into->outcome = value;
    }
    // The task runs until it first has to wait before this returns, so a modal is already open
    // when the caller checks modalCount(). The task of collect is not kept; QCoro lets the
    // coroutine run on without it.
    template<typename T>
    std::shared_ptr<Pending<T>> start(QCoro::Task<std::optional<T>> task)
    {
        auto pending = std::make_shared<Pending<T>>();
        collect<T>(std::move(task), pending);
        return pending;
    }

    // For a task that answers a plain bool. Dismissal is false there and no separate empty answer
    // exists, so one optional is enough to mark it resolved.
    static QCoro::Task<void> collectBool(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> into)
    {
        const bool value = co_await std::move(task);
        *into = value;
    }

    // Searches the whole host and returns null if nothing bears the name. Modals open together
    // need differently named buttons, which sheetContent gets by building the name from its
    // argument.
    QPushButton *button(const QString &name) const { return host->findChild<QPushButton *>(name); }
    // Clicks the topmost modal near its corner, outside the panel. A modal must be open.
    void clickScrim() const { QTest::mouseClick(host->topModal(), Qt::LeftButton, {}, QPoint(5, 5)); }

    std::unique_ptr<WindowHost> host;
};

// Content for a sheet, with one button that closes it. For the name "a" the button is called
// "aChoose" and the sheet answers "picked a". It has no parent yet; the sheet it is shown in takes
// it.
QWidget *sheetContent(const QString &name)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    content->setMinimumHeight(120);
    auto *choose = new QPushButton(QStringLiteral("choose"), content);
    choose->setObjectName(name + QStringLiteral("Choose"));
    // The enclosing modal is looked up at the click, because the content is not inside any modal
    // when this is connected.
    QObject::connect(choose, &QPushButton::clicked, content, [content] {
        ModalEntry::enclosing(content)->closeWith(QStringLiteral("picked ") + content->objectName());
    });
    return content;
}

TEST_F(WindowHostTest, SheetResolvesWithItsResultOnCloseAndNothingOnScrimOrEscape)
{
    auto closed = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("a"))));
    ASSERT_EQ(host->modalCount(), 1);
    QTest::mouseClick(button(QStringLiteral("aChoose")), Qt::LeftButton);
    // The outcome arrives by way of the event loop, so it is waited for and not read straight
    // after the click.
    ASSERT_TRUE(waitUntil([&] { return closed->outcome.has_value(); }));
    EXPECT_EQ(*closed->outcome, std::optional<QString>(QStringLiteral("picked a")));
    EXPECT_EQ(host->modalCount(), 0);

    auto scrim = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("b"))));
    clickScrim();
    ASSERT_TRUE(waitUntil([&] { return scrim->outcome.has_value(); }));
    EXPECT_EQ(*scrim->outcome, std::nullopt);

    auto escaped = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("c"))));
    QTest::keyClick(host->topModal(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return escaped->outcome.has_value(); }));
    EXPECT_EQ(*escaped->outcome, std::nullopt);
}

TEST_F(WindowHostTest, NonDismissibleSheetIgnoresScrimAndEscape)
{
    SheetOptions options;
    options.dismissible = false;
    auto pending = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("a")), options));
    clickScrim();
    QTest::keyClick(host->topModal(), Qt::Key_Escape);
    // Nothing should happen here, so this gives a wrong close 20 ms to show itself and stops early
    // if one does.
    waitAtMost(std::chrono::milliseconds(20), [&] { return pending->outcome.has_value() || host->modalCount() != 1; });
    EXPECT_FALSE(pending->outcome.has_value());
    EXPECT_EQ(host->modalCount(), 1);
    // Refusing the scrim and Escape must not block the content's own close.
    QTest::mouseClick(button(QStringLiteral("aChoose")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, std::optional<QString>(QStringLiteral("picked a")));
}

TEST_F(WindowHostTest, StackedSheetsCloseTopFirstAndTheScrimOnlyReachesTheTopOne)
{
    auto lower = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("lower"))));
    auto upper = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("upper"))));
    ASSERT_EQ(host->modalCount(), 2);
    // The sheet shown last is on top, and topModal() is what clickScrim aims at.
    EXPECT_EQ(host->topModal()->findChild<QWidget *>(QStringLiteral("upper")) != nullptr, true);

    clickScrim(); // dismisses the upper one only
    ASSERT_TRUE(waitUntil([&] { return upper->outcome.has_value(); }));
    EXPECT_EQ(*upper->outcome, std::nullopt);
    EXPECT_FALSE(lower->outcome.has_value());
    ASSERT_EQ(host->modalCount(), 1);

    // With the upper sheet gone the lower one works as before and gives its own result, untouched
    // by the other's empty one.
    QTest::mouseClick(button(QStringLiteral("lowerChoose")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return lower->outcome.has_value(); }));
    EXPECT_EQ(*lower->outcome, std::optional<QString>(QStringLiteral("picked lower")));
}

TEST_F(WindowHostTest, FractionSheetDragsBetweenItsLimitsAndAwayWhenPulledDown)
{
    SheetOptions options;
    options.height = SheetOptions::Height::Fraction;
    options.initialFraction = 0.7;
    options.minFraction = 0.4;
    options.maxFraction = 0.95;
    auto pending = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("a")), options));
    auto *sheet = qobject_cast<ModalSheet *>(host->topModal());
    ASSERT_NE(sheet, nullptr);
    // 0.7 of the 600 pixel host, so 420.
    EXPECT_EQ(sheet->panel()->height(), qRound(600 * 0.7));
    QWidget *handle = sheet->findChild<QWidget *>(QStringLiteral("sheetHandle"));
    ASSERT_NE(handle, nullptr);

    // Drags the handle by dy pixels, down when positive. The move's global position is worked out
    // before the event is sent, while the handle is still where it was pressed; the sheet shifts
    // under it afterwards. The left button is stated as held in the event itself.
    auto drag = [&](int dy) {
        const QPoint start(handle->width() / 2, 10);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)),
                         handle->mapToGlobal(QPointF(start + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
    };
    // From 420 pixels, 300 more would be 720, beyond the window; the limit of 0.95 holds it at
    // 570.
    drag(-300); // up: stops at 95 %
    EXPECT_DOUBLE_EQ(sheet->fraction(), 0.95);
    drag(200); // down a little: stays open at 0.95 - 200/600
    // About 0.617, still above the least fraction of 0.4, so the sheet stays open at the height it
    // was dragged to and does not jump to one of its limits.
    EXPECT_NEAR(sheet->fraction(), 0.95 - 200.0 / 600, 1e-9);
    EXPECT_FALSE(pending->outcome.has_value());
    // 500 pixels are 0.833 of the window and only 0.617 is left, so the drag ends well under 0.4
    // and counts as a dismissal with an empty answer.
    drag(500); // far below the least height: gone
    ASSERT_TRUE(waitUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, std::nullopt);
}

TEST_F(WindowHostTest, MessageBarShownAsASheetClosesSurvivesTheSheet)
{
    auto pending = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("a"))));
    auto *sheet = host->topModal();
    // Shown while the sheet is still open, so the bar must not belong to the sheet and go with it.
    host->showMessage(MessageBarRequest(QStringLiteral("Saved")));
    sheet->closeWith(QStringLiteral("done"));
    ASSERT_TRUE(waitUntil([&] { return pending->outcome.has_value(); }));
    // The sheet's removal may go on for some turns of the event loop. This leaves 20 ms for the
    // bar to vanish by mistake, and the checks below then find it still there.
    waitAtMost(std::chrono::milliseconds(20),
               [&] { return !host->currentMessage() || !host->currentMessage()->isVisible(); });
    ASSERT_NE(host->currentMessage(), nullptr);
    EXPECT_EQ(host->currentMessage()->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(host->currentMessage()->isVisible());
    // Shown over a new sheet too: the bar stays the topmost layer.
    auto another = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("b"))));
    // childAt gives the deepest visible widget at a point, so at the bar's centre it must be the
    // bar or something inside it. If the new sheet lay on top, the hit would belong to the sheet.
    QWidget *hit = host->childAt(host->currentMessage()->geometry().center());
    EXPECT_TRUE(hit == host->currentMessage() || host->currentMessage()->isAncestorOf(hit));
    // Closes the second sheet, so no task is left waiting when the test ends.
    host->dismissAllModals();
}

TEST_F(WindowHostTest, MessageBarsGoAfterTheirDurationAndANewOneReplacesTheOld)
{
    // 50 ms in place of the default, which the second half of the test finds to be 4000 ms, so the
    // bar's end can be awaited quickly.
    MessageBarRequest shortOne(QStringLiteral("Short"), std::chrono::milliseconds(50));
    host->showMessage(shortOne);
    EXPECT_EQ(host->currentMessage()->duration(), std::chrono::milliseconds(50));
    ASSERT_TRUE(waitUntil([&] { return host->currentMessage() == nullptr; }));

    host->showMessage(MessageBarRequest(QStringLiteral("First")));
    EXPECT_EQ(host->currentMessage()->duration(), std::chrono::milliseconds(4000));
    host->showMessage(MessageBarRequest(QStringLiteral("Second")));
    // The new bar is current at once, while the old widget may still exist for a moment; that is
    // why the number of bars is waited for below.
    EXPECT_EQ(host->currentMessage()->text(), QStringLiteral("Second"));
    // The first one goes on a later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return host->findChildren<MessageBar *>().size() == 1; }));
}

TEST_F(WindowHostTest, AFixedMessageBarSpansTheBottomEdge)
{
    MessageBarRequest fixed(QStringLiteral("Please select a class"));
    fixed.floating = false;
    auto *bar = host->showMessage(fixed);
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->geometry().width(), host->width());
    // QRect::bottom() is top plus height minus one, so a bar that touches the edge of the 600
    // pixel window has its bottom at 599.
    EXPECT_EQ(bar->geometry().bottom(), host->height() - 1);

    // The floating form stays inset from the edges.
    auto *floating = host->showMessage(MessageBarRequest(QStringLiteral("Saved")));
    EXPECT_TRUE(floating->isFloating());
    // Inset at the left and at the bottom, where the fixed bar above has no gap at all.
    EXPECT_GT(floating->geometry().left(), 0);
    EXPECT_LT(floating->geometry().bottom(), host->height() - 1);
}

TEST_F(WindowHostTest, ConfirmDialogAnswersTrueFalseAndFalseOnDismissal)
{
    struct Case {
        const char *name;
        // Run after the dialog has opened, because the buttons and the top modal it acts on do not
        // exist before that.
        std::function<void(WindowHostTest &)> act;
        bool expected;
    };
    const Case cases[] = {
        {"confirm",
         [](WindowHostTest &t) { QTest::mouseClick(t.button(QStringLiteral("confirmAccept")), Qt::LeftButton); }, true},
        {"cancel",
         [](WindowHostTest &t) { QTest::mouseClick(t.button(QStringLiteral("confirmCancel")), Qt::LeftButton); },
         false},
        {"scrim", [](WindowHostTest &t) { t.clickScrim(); }, false},
        {"escape", [](WindowHostTest &t) { QTest::keyClick(t.host->topModal(), Qt::Key_Escape); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so an answer left over from the one before cannot satisfy the wait.
        auto answer = std::make_shared<std::optional<bool>>();
        ConfirmRequest request;
        request.title = QStringLiteral("Remove Parent");
        request.message = QStringLiteral("Sure?");
        request.confirmLabel = QStringLiteral("Remove");
        request.confirmStyle = ActionStyle::Destructive;
        collectBool(ConfirmDialog::ask(host.get(), request), answer);
        // Each case opens one dialog and must close it, or the count would be 2 in the next round.
        ASSERT_EQ(host->modalCount(), 1);
        // The requested style can be read from the button's "variant" property.
        EXPECT_EQ(button(QStringLiteral("confirmAccept"))->property("variant").toString(),
                  QStringLiteral("destructive"));
        c.act(*this);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.expected);
        EXPECT_EQ(host->modalCount(), 0);
    }
}

TEST_F(WindowHostTest, KitButtonsOfAnOpenDialogFollowTheHostsTexts)
{
    auto answer = std::make_shared<std::optional<bool>>();
    ConfirmRequest request;
    request.title = QStringLiteral("Sign out");
    request.confirmLabel = QStringLiteral("Sign out");
    collectBool(ConfirmDialog::ask(host.get(), request), answer);
    // The default text, before the host is given others. The test then changes them with the
    // dialog still open, so the same button has to be relabelled in place.
    EXPECT_EQ(button(QStringLiteral("confirmCancel"))->text(), QStringLiteral("Cancel"));
    KitTexts af;
    af.cancel = QStringLiteral("Kanselleer");
    host->setTexts(af);
    EXPECT_EQ(button(QStringLiteral("confirmCancel"))->text(), QStringLiteral("Kanselleer"));
    // Lets the task resolve; the wait below makes sure it has done so before the host goes.
    host->dismissAllModals();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
}

TEST_F(WindowHostTest, TextPromptTrimsRefusesBlankAndAnswersNothingOnCancel)
{
    TextPromptRequest request;
    request.title = QStringLiteral("Debtor code");
    request.confirmLabel = QStringLiteral("Save");
    auto saved = start(TextPromptDialog::ask(host.get(), request));
    auto *field = host->findChild<QLineEdit *>(QStringLiteral("promptField"));
    ASSERT_NE(field, nullptr);
    // Three blanks trim to nothing, and confirming that is refused.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(button(QStringLiteral("promptConfirm")), Qt::LeftButton);
    // A short wait for something that should not happen: with blanks alone the prompt must not
    // resolve.
    waitAtMost(std::chrono::milliseconds(10), [&] { return saved->outcome.has_value(); });
    EXPECT_FALSE(saved->outcome.has_value()); // blank: the dialog stays
    field->setText(QStringLiteral("  D-42 "));
    // Return in the field confirms as the button does, and the answer comes back without the
    // blanks around it.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return saved->outcome.has_value(); }));
    EXPECT_EQ(*saved->outcome, std::optional<QString>(QStringLiteral("D-42")));

    auto cancelled = start(TextPromptDialog::ask(host.get(), request));
    QTest::mouseClick(button(QStringLiteral("promptCancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled->outcome.has_value(); }));
    // Cancelling is told apart from an answer by the empty inner optional, not by an empty string.
    EXPECT_EQ(*cancelled->outcome, std::nullopt);
}

TEST_F(WindowHostTest, TimePickerAnswersTwentyFourHourTimeOrNothing)
{
    auto picked = start(TimePicker::pick(host.get(), QTime(9, 5)));
    auto *hour = host->findChild<QSpinBox *>(QStringLiteral("timePickerHour"));
    ASSERT_NE(hour, nullptr);
    // Two digits with a leading zero, so 9 reads as "09".
    EXPECT_EQ(hour->text(), QStringLiteral("09"));
    hour->setValue(17);
    host->findChild<QSpinBox *>(QStringLiteral("timePickerMinute"))->setValue(45);
    QTest::mouseClick(button(QStringLiteral("pickerOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picked->outcome.has_value(); }));
    // The hour 17 is taken and answered as it is, with no half of the day to choose.
    EXPECT_EQ(*picked->outcome, std::optional<QTime>(QTime(17, 45)));

    auto cancelled = start(TimePicker::pick(host.get(), QTime(9, 5)));
    QTest::mouseClick(button(QStringLiteral("pickerCancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled->outcome.has_value(); }));
    EXPECT_EQ(*cancelled->outcome, std::nullopt);
}

TEST_F(WindowHostTest, DatePickerKeepsWithinItsRangeAndAnswersTheChosenDay)
{
    const QDate first(2024, 1, 1), last(2024, 12, 31);
    auto picked = start(DatePicker::pick(host.get(), QDate(2024, 6, 15), first, last));
    auto *calendar = host->findChild<QCalendarWidget *>(QStringLiteral("datePickerCalendar"));
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(QDate(2025, 3, 1)); // out of range: clamped by the calendar
    // A day after the range becomes its last day, so 1 March 2025 turns into 31 December 2024.
    EXPECT_EQ(calendar->selectedDate(), last);
    // Inside the range and a real day, 2024 being a leap year, so it is kept and answered exactly.
    calendar->setSelectedDate(QDate(2024, 2, 29));
    QTest::mouseClick(button(QStringLiteral("pickerOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picked->outcome.has_value(); }));
    EXPECT_EQ(*picked->outcome, std::optional<QDate>(QDate(2024, 2, 29)));

    auto dismissed = start(DatePicker::pick(host.get(), QDate(2024, 6, 15), first, last));
    clickScrim();
    ASSERT_TRUE(waitUntil([&] { return dismissed->outcome.has_value(); }));
    // The day the picker opened on is not taken for an answer when the scrim closes it.
    EXPECT_EQ(*dismissed->outcome, std::nullopt);
}

TEST_F(WindowHostTest, MonthPickerChoosesOnlyTheFirstOfAMonth)
{
    DatePickerOptions options;
    options.monthsOnly = true;
    options.helpText = QStringLiteral("Pick a month");
    options.fieldLabel = QStringLiteral("Month/Year");
    // Fixes the language of the month names, so "March 2026" does not depend on the machine's
    // locale.
    options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    const QDate first(2025, 1, 1), last(2028, 1, 1);
    auto picked = start(DatePicker::pick(host.get(), QDate(2026, 3, 17), first, last, options));
    // Finding this type under the name the day picker uses for its calendar shows that monthsOnly
    // puts a different calendar in.
    auto *calendar = host->findChild<MonthCalendar *>(QStringLiteral("datePickerCalendar"));
    ASSERT_NE(calendar, nullptr);
    auto *headline = host->findChild<QLabel *>(QStringLiteral("datePickerSelected"));
    // Opened on 17 March, it starts from the first of that month.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 1));
    EXPECT_EQ(headline->text(), QStringLiteral("March 2026"));
    EXPECT_EQ(host->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Pick a month"));

    // Another day of the month: set, clicked or reached by a key, it is not chosen.
    calendar->setSelectedDate(QDate(2026, 3, 9));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 1));
    // The table inside QCalendarWidget that draws the days. It is used directly so that real
    // clicks and keys can be aimed at a day.
    auto *view = calendar->findChild<QAbstractItemView *>();
    ASSERT_NE(view, nullptr);
    QModelIndex fifteenth;
    // Looks for the cell showing 15. Row 0 is skipped, as QCalendarWidget puts the weekday names
    // there. A grid of six weeks has one such cell: the days of the neighbouring months fill at
    // most 14 places, with numbers from the end of one month and the start of the next.
    for (int row = 1; row < view->model()->rowCount() && !fifteenth.isValid(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column)
            if (view->model()->index(row, column).data().toInt() == 15)
                fifteenth = view->model()->index(row, column);
    ASSERT_TRUE(fifteenth.isValid());
    // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(fifteenth).center());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 1));
    // From the 1st the key would move to the 2nd, which is refused like the click.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 1));
    EXPECT_FALSE(calendar->isSelectable(QDate(2026, 3, 15)));

    // Paging chooses the month's first; the range holds.
    calendar->showNextMonth();
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 1));
    // The first of a month, so it fails on the range alone. It is brought back to the last day
    // allowed, which is itself a first and so a valid choice.
    calendar->setSelectedDate(QDate(2030, 6, 1));
    EXPECT_EQ(calendar->selectedDate(), last);
    EXPECT_EQ(headline->text(), QStringLiteral("January 2028"));
    QTest::mouseClick(button(QStringLiteral("pickerOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picked->outcome.has_value(); }));
    // The answer is the clamped date, the same one the headline shows.
    EXPECT_EQ(*picked->outcome, std::optional<QDate>(last));
}

TEST_F(WindowHostTest, ContentHeightSheetFollowsItsContentAsItGrows)
{
    auto *content = sheetContent(QStringLiteral("growing"));
    auto *extra = new QWidget(content);
    // No height at first; it stands in for a part that appears later. The stretch above it keeps
    // it at the bottom, where it would be the first thing cut off.
    extra->setFixedHeight(0);
    auto *layout = new QVBoxLayout(content);
    layout->addStretch();
    layout->addWidget(extra);
    auto pending = start(ModalSheet::show<QString>(host.get(), content));
    auto *panel = host->topModal()->findChild<QFrame *>(QStringLiteral("sheetPanel"));
    ASSERT_NE(panel, nullptr);
    // The panel may get its height only in a later layout pass, and a height of 0 taken as the
    // starting point would make the growth check meaningless.
    ASSERT_TRUE(waitUntil([&] { return panel->height() > 0; }));
    const int before = panel->height();
    // More than the 120 that sheetContent sets as the least height. A smaller part could fit into
    // that space without the sheet having to grow.
    extra->setFixedHeight(150); // e.g. error messages appearing below the fields
    // The new part shows whole: the sheet grew with its content.
    EXPECT_TRUE(waitUntil([&] { return panel->height() > before && extra->geometry().bottom() < content->height(); }))
        << panel->height() << " vs " << before;
    host->dismissAllModals();
}

// A list longer than the window: the sheet stops at the window's height and
// the wheel brings the last row into view, where a click reaches it.
TEST_F(WindowHostTest, ContentHeightSheetTallerThanTheWindowScrollsToItsLastRow)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    QList<QPushButton *> rows;
    // Twenty rows of 60 pixels are 1200, twice the height of the window even before spacing.
    for (int i = 0; i < 20; ++i) {
        auto *row = new QPushButton(QStringLiteral("row %1").arg(i), content);
        row->setFixedHeight(60);
        QObject::connect(row, &QPushButton::clicked, content,
                         [content, i] { ModalEntry::enclosing(content)->closeWith(QString::number(i)); });
        column->addWidget(row);
        rows << row;
    }
    auto pending = start(ModalSheet::show<QString>(host.get(), content));
    auto *panel = host->topModal()->findChild<QFrame *>(QStringLiteral("sheetPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->height() > 0; }));
    EXPECT_EQ(panel->height(), host->height());
    // visibleRegion leaves out what the parents clip, so a row scrolled out of the area has an
    // empty one even though isVisible() would still be true.
    const auto inView = [](QWidget *widget) { return !widget->visibleRegion().isEmpty(); };
    ASSERT_TRUE(inView(rows.first()));
    ASSERT_FALSE(inView(rows.last()));
    // In a Qt scroll area the content's parent is the viewport and the viewport's parent is the
    // area, hence two steps up.
    auto *area = qobject_cast<QAbstractScrollArea *>(content->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << "the content is not in a scroll area";
    QWidget *viewport = area->viewport();
    // Stops as soon as the last row comes into view. The limit of 40 notches ends the loop if the
    // wheel does not move the list, and the check after it then reports that.
    for (int notch = 0; notch < 40 && !inView(rows.last()); ++notch) {
        // Turned over the list: what a row passes on reaches the area's viewport.
        const QPointF at(10, 10);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    ASSERT_TRUE(inView(rows.last()));
    QTest::mouseClick(rows.last(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, std::optional<QString>(QStringLiteral("19")));
}

TEST_F(WindowHostTest, ClosingTheWindowResolvesWhatIsStillOpen)
{
    auto pending = start(ModalSheet::show<QString>(host.get(), sheetContent(QStringLiteral("a"))));
    // Destroys the host with the sheet still open. The result is held outside it, so the empty
    // answer can be read after the host has gone.
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, std::nullopt);
}

// Counts the language changes it hears; onChange runs on each.
class LanguageProbe : public QWidget {
public:
    using QWidget::QWidget;
    int heard = 0;
    std::function<void()> onChange;

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::LanguageChange)
            return;
        // Counted before onChange runs, because that may delete widgets, and nothing of this one
        // is used after it.
        ++heard;
        // onChange is emptied before it is called, so it runs on the first change only unless it
        // is set again. The function is kept apart from the member while it runs.
        if (onChange)
            std::exchange(onChange, nullptr)();
    }
};

TEST_F(WindowHostTest, ALanguageChangeThatDeletesWidgetsReachesEachRemainingWidgetOnce)
{
    // The content holds a (with rows a1 and a2) and b (with row b1).
    struct Tree {
        LanguageProbe *content, *a, *a1, *a2, *b, *b1;
    };
    struct Case {
        const char *what;
        // Called once the tree is filled. The handlers it sets capture Tree by value, so they keep
        // their own copies of the pointers after the round's Tree is gone.
        std::function<void(WindowHost *, Tree &)> arrange;
    };
    const Case cases[] = {
        {"a child deletes a later sibling", [](WindowHost *, Tree &t) { t.a->onChange = [t] { delete t.b; }; }},
        {"a row deletes the row after it", [](WindowHost *, Tree &t) { t.a1->onChange = [t] { delete t.a2; }; }},
        {"a child deletes an earlier sibling", [](WindowHost *, Tree &t) { t.b->onChange = [t] { delete t.a; }; }},
        {"a child rebuilds its rows",
         [](WindowHost *, Tree &t) {
             t.a->onChange = [t] {
                 delete t.a1;
                 delete t.a2;
                 // A widget made during the change is in no list below, so the test expects
                 // nothing of how often it hears.
                 new LanguageProbe(t.a);
             };
         }},
        {"the content deletes everything in it",
         [](WindowHost *, Tree &t) {
             t.content->onChange = [t] {
                 delete t.a;
                 delete t.b;
             };
         }},
        {"a listener of the texts deletes a widget",
         [](WindowHost *texted, Tree &t) {
             // With b as the context, the connection ends when b is deleted along with its
             // content, so a later round's setTexts does not run this with old pointers.
             QObject::connect(texted, &WindowHost::textsChanged, t.b, [t] { delete t.a2; });
         }},
        // b leaves the host with its row: b1 hears the host's change, not
        // Qt's passing-on as well, and deletes a2 safely.
        {"a child takes a later sibling out of the host",
         [](WindowHost *, Tree &t) {
             t.a->onChange = [t] { t.b->setParent(nullptr); };
             t.b1->onChange = [t] { delete t.a2; };
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree t{};
        t.content = new LanguageProbe;
        t.a = new LanguageProbe(t.content);
        t.a1 = new LanguageProbe(t.a);
        t.a2 = new LanguageProbe(t.a);
        t.b = new LanguageProbe(t.content);
        t.b1 = new LanguageProbe(t.b);
        // A QPointer turns null when its widget is deleted, which is how the widgets left at the
        // end are told from the rest. The order matches names, and index 4 is b.
        const QList<QPointer<LanguageProbe>> probes{t.content, t.a, t.a1, t.a2, t.b, t.b1};
        const QStringList names{"content", "a", "a1", "a2", "b", "b1"};
        for (qsizetype i = 0; i < probes.size(); ++i)
            probes[i]->setObjectName(names[i]);
        host->setContent(t.content);
        // The previous round's content goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Set up only after the old content has gone and the new one is in the host, so no handler
        // is used up by a change that comes before setTexts.
        c.arrange(host.get(), t);

        KitTexts texts;
        // A different text in every round, so the host is always given a real change.
        texts.ok = QStringLiteral("OK %1").arg(++round);
        host->setTexts(texts);
        int remaining = 0;
        for (const auto &probe : probes) {
            if (!probe)
                continue;
            ++remaining;
            // None would mean the widget was passed over when its neighbour went; two would mean
            // that both the host and Qt's own passing-on reached it.
            EXPECT_EQ(probe->heard, 1) << probe->objectName().toStdString();
        }
        // Every case deletes at least one of the six, so this shows that the handlers really ran.
        EXPECT_LT(remaining, probes.size());
        EXPECT_EQ(host->texts(), texts);
        // A widget taken out of the host is its taker's to delete.
        if (probes[4] && !probes[4]->parent())
            delete probes[4].data();
    }
}

// Counts the language changes delivered to each object, after any filter
// installed later (the host's own) has had its say.
class LanguageCount : public QObject {
public:
    LanguageCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~LanguageCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Keyed by address and never followed, so an entry for an object deleted since does no harm.
    QHash<const QObject *, int> heard;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++heard[watched];
        // Only counts: the event goes on to its receiver as if nobody had looked.
        return false;
    }
};

// Menus, popups and tool windows are windows of their own inside the host's
// widgets: they hear a change once too, and a handler in them may delete a
// widget beside it (run under the sanitize build to see a freed one reached).
TEST_F(WindowHostTest, ALanguageChangeReachesPopupsAndToolWindowsOnce)
{
    struct Case {
        const char *what;
        Qt::WindowFlags window;
    };
    const Case cases[] = {
        {"a popup", Qt::Popup},
        {"a tool window", Qt::Tool},
        {"a child window", Qt::Window},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *content = new LanguageProbe;
        // A child of the content in the object tree, yet a window of its own through the flag.
        auto *window = new LanguageProbe(content, c.window);
        auto *first = new LanguageProbe(window);
        QPointer<LanguageProbe> second = new LanguageProbe(window);
        auto *after = new LanguageProbe(window);
        // The first child deletes the one right after it during the change. The third must still
        // hear it once, though the list of children has shifted.
        first->onChange = [second] { delete second.data(); };
        host->setContent(content);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->show();

        KitTexts texts;
        // Goes on counting across the cases for the same reason as in the test above: each change
        // brings a new text.
        texts.ok = QStringLiteral("OK %1").arg(++round);
        host->setTexts(texts);
        EXPECT_TRUE(second.isNull());
        for (LanguageProbe *probe : {content, window, first, after})
            EXPECT_EQ(probe->heard, 1);
        window->hide();
    }

    // Qt's own: a menu and an opened combo box, whose popup holds a list and
    // its viewport.
    auto *content = new QWidget;
    auto *combo = new QComboBox(content);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto *menu = new QMenu(content);
    menu->addAction(QStringLiteral("x"));
    host->setContent(content);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Opened before the change so that the popup's frame, list and viewport exist and are part of
    // the host's tree.
    combo->showPopup();
    menu->popup(host->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && combo->view()->isVisible(); }));
    // Made once everything is in place, so it counts the change from setTexts alone, and before
    // the host puts up its own filter, as this class needs.
    LanguageCount count;
    KitTexts texts;
    texts.ok = QStringLiteral("OK menus");
    host->setTexts(texts);
    // The parent of the combo's view is the frame Qt puts around the list when it pops up.
    const QList<QWidget *> popups{menu, combo, combo->view(), combo->view()->viewport(), combo->view()->parentWidget()};
    for (const QWidget *widget : popups)
        EXPECT_EQ(count.heard.value(widget), 1) << widget->metaObject()->className();
    // Then every widget in the host, whatever it is. An object that heard nothing is missing from
    // the hash and counts as 0, so being left out shows as well as being told twice.
    for (const QWidget *widget : host->findChildren<QWidget *>())
        EXPECT_EQ(count.heard.value(widget), 1) << widget->metaObject()->className();
    combo->hidePopup();
    menu->hide();
}

// A handler that throws ends the change there; the host's filter goes with
// it, so later changes pass from widget to widget as Qt passes them.
TEST_F(WindowHostTest, AThrowingLanguageHandlerLeavesNoFilterBehind)
{
    auto *content = new LanguageProbe;
    auto *thrower = new LanguageProbe(content);
    auto *child = new LanguageProbe(content);
    // The thrower is made before child, so it stands ahead of it among the content's children when
    // the change goes round.
    thrower->onChange = [] { throw std::runtime_error("no texts"); };
    host->setContent(content);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    KitTexts texts;
    texts.ok = QStringLiteral("OK thrown");
    // The exception comes out through setTexts to its caller.
    EXPECT_THROW(host->setTexts(texts), std::runtime_error);
    delete thrower;
    // Whether the broken-off change got as far as this child is left open, so the later checks
    // count from here and not from 0.
    const int before = child->heard;
    QEvent change(QEvent::LanguageChange);
    // Sent to the content directly and not through the host, so only Qt's own passing from parent
    // to child can bring it to the child. A filter still in place could hold it up or double it.
    QCoreApplication::sendEvent(content, &change);
    EXPECT_EQ(child->heard, before + 1) << "the change passed on from the content";

    texts.ok = QStringLiteral("OK again");
    host->setTexts(texts);
    // The host's own way of spreading a change works again after the failure, and brings exactly
    // one more.
    EXPECT_EQ(child->heard, before + 2);
}

} // namespace
