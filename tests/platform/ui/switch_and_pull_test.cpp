// The switch row and pull-to-refresh under real input events.
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/switch_row.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace zumbel::platform::ui;
using zumbel::test::waitUntil;

namespace {

TEST(SwitchRow, UserClicksToggleAndReportQuietSetsDoNot)
{
    SwitchRow row(QStringLiteral("Sunscreen applied"));
    row.setSubtitle(QStringLiteral("Applied before outdoor play"));
    row.resize(320, 56);
    row.show();
    QList<bool> reported;
    QObject::connect(&row, &SwitchRow::toggled, [&](bool on) { reported << on; });

    // Set by code, the switch is on and nothing is reported. The first click therefore turns it
    // off, which is why the expected reports begin with false.
    row.setChecked(true);
    EXPECT_TRUE(row.isChecked());
    EXPECT_TRUE(reported.isEmpty());

    // On the switch, on the title, and with the keyboard.
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    // 20 pixels from the left and halfway down the 56 pixel row lies on the title, away from the
    // switch, so the row itself has to pass the click on.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, row.height() / 2));
    row.toggle()->setFocus();
    QTest::keyClick(row.toggle(), Qt::Key_Space);
    EXPECT_EQ(reported, (QList<bool>{false, true, false}));
    EXPECT_FALSE(row.isChecked());

    row.setEnabled(false);
    // The same click that toggled above; on a disabled row the count stays at the three reports
    // already made.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, row.height() / 2));
    EXPECT_EQ(reported.size(), 3);
}

// A scrolling list inside a pull-to-refresh of 300 by 200, with a refresh that takes about 50 ms
// and counts its starts.
struct PullFixture {
    PullFixture()
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Forty labels are far taller than the 200 pixel view, so the scroll bar has a range and a
        // test can move the list off its top.
        for (int i = 0; i < 40; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
        area->setWidget(content);
        area->setWidgetResizable(true);
        pull.resize(300, 200);
        pull.setOnRefresh([this]() -> QCoro::Task<void> {
            // Counted before the first await, so a test can read the count as soon as the event
            // that started the refresh has returned.
            ++refreshes;
            QTimer waiting;
            waiting.setSingleShot(true);
            waiting.start(50);
            // Suspends here until the timer fires, which leaves isRefreshing() true long enough to
            // be checked. The timer lives in the coroutine's frame and so lasts through the wait.
            co_await waiting;
        });
        pull.show();
    }

    void wheelUp(int delta)
    {
        // A positive delta turns the wheel up, and 120 is one notch. sendEvent delivers it before
        // returning, so its effect can be checked on the next line.
        QWheelEvent event(QPointF(50, 50), pull.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &event);
    }

    // Members are initialised in the order they are declared, and pull takes area, so area has to
    // stand first.
    QScrollArea *area = new QScrollArea;
    PullToRefresh pull{area};
    int refreshes = 0;
};

TEST(PullToRefresh, WheelPastTheTopRefreshesOnceAndTheIndicatorStaysUntilItEnds)
{
    PullFixture f;
    auto *indicator = f.pull.findChild<QWidget *>(QStringLiteral("pullToRefreshIndicator"));
    ASSERT_NE(indicator, nullptr);

    // Not at the top: the wheel scrolls the list and nothing refreshes.
    f.area->verticalScrollBar()->setValue(100);
    // A whole threshold in one turn, and still no refresh. Nor is it saved up: the single notch at
    // the top further down would otherwise refresh at once.
    f.wheelUp(PullToRefresh::kWheelThreshold);
    EXPECT_EQ(f.refreshes, 0);

    // At the top: one notch shows the indicator, the second refreshes.
    f.area->verticalScrollBar()->setValue(0);
    f.wheelUp(120);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(f.refreshes, 0);
    // One notch of 120 was not enough and the second, making 240, is. kWheelThreshold must stay
    // above 120 and at most 240 for these two checks to hold.
    f.wheelUp(120);
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_TRUE(f.pull.isRefreshing());
    // Pulling again while it runs starts nothing more.
    f.wheelUp(PullToRefresh::kWheelThreshold);
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !f.pull.isRefreshing(); }));
    EXPECT_FALSE(indicator->isVisible());
}

TEST(PullToRefresh, AShortPullSpringsBackAndADragDownRefreshes)
{
    PullFixture f;
    auto *indicator = f.pull.findChild<QWidget *>(QStringLiteral("pullToRefreshIndicator"));
    f.wheelUp(120);
    EXPECT_TRUE(indicator->isVisible());
    // No further event is sent, so the indicator has to go away by itself.
    EXPECT_TRUE(waitUntil([&] { return !indicator->isVisible(); }));
    EXPECT_EQ(f.refreshes, 0);

    QWidget *viewport = f.area->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 10));
    // Half the drag threshold and then a release: a pull given up early, which refreshes nothing.
    QTest::mouseMove(viewport, QPoint(50, 10 + PullToRefresh::kDragThreshold / 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 10 + PullToRefresh::kDragThreshold / 2));
    EXPECT_EQ(f.refreshes, 0);

    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 10));
    // Built by hand so that the event itself says the left button is held. From y = 10 to 20 plus
    // the threshold is a pull of ten pixels more than needed.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 20 + PullToRefresh::kDragThreshold),
                     viewport->mapToGlobal(QPointF(50, 20 + PullToRefresh::kDragThreshold)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 20 + PullToRefresh::kDragThreshold));
    EXPECT_EQ(f.refreshes, 1);
    // Waits for the refresh to end before the fixture is destroyed, since the coroutine works on
    // the fixture.
    EXPECT_TRUE(waitUntil([&] { return !f.pull.isRefreshing(); }));
}

} // namespace
