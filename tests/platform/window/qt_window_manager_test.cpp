// Window management over a real top-level widget (offscreen platform).
#include "platform/desktop/qt_display_source.h"
#include "platform/desktop/qt_window_manager.h"
#include "platform/desktop/window_error.h"
#include "tests/support/run_task.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;
using zumbel::test::runTask;

// Drives QtWindowManager and QtDisplaySource against real Qt widgets and screens, then reads the
// outcome back from the QWidget or QScreen rather than trusting the wrapper. Each window test
// hands the manager a raw widget pointer, calls manager methods and compares the widget's own
// state. The manager is initialised and awaited before options are applied, and the window stays
// hidden until show(). The last test compares the reported primary display with the QScreen behind
// it.
TEST(QtWindowManager, AppliesTheWindowOptions)
{
    QWidget window;
    window.setGeometry(10, 10, 640, 480);
    QtWindowManager manager(&window);

    manager.ensureInitialized();
    runTask(manager.waitUntilReadyToShow());
    // A widget has no windowHandle until its native window is created, so this shows that
    // preparation went that far.
    EXPECT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(window.isVisible()); // ready, not shown

    manager.setTitleBarStyle(TitleBarStyle::Normal, true);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));

    manager.setSize(QSizeF(1280, 820));
    manager.setMinimumSize(QSizeF(720, 560));
    manager.setPosition(QPointF(320, 110));
    manager.setBackgroundColor(QColor(0xFA, 0xF8, 0xF4));
    manager.setTitle("Zumbel Staff");
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(720, 560));
    // bounds() joins the position and the size set separately above: origin (320, 110), extent
    // 1280x820.
    EXPECT_EQ(manager.bounds(), QRectF(320, 110, 1280, 820));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor("#FAF8F4"));
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.windowTitle(), "Zumbel Staff");

    manager.show();
    manager.focus();
    EXPECT_TRUE(window.isVisible());
}

TEST(QtWindowManager, LeavesFullScreenMaximisedAndMinimisedStates)
{
    QWidget window;
    QtWindowManager manager(&window);
    struct Case {
        Qt::WindowState state;
        bool (QtWindowManager::*query)() const;
        void (QtWindowManager::*leave)();
    };
    // Both states run the same round trip through member pointers: enter the state on the widget,
    // ask the manager, leave through the manager, ask again.
    for (const Case &c : {Case{Qt::WindowMaximized, &QtWindowManager::isMaximized, &QtWindowManager::unmaximize},
                          Case{Qt::WindowMinimized, &QtWindowManager::isMinimized, &QtWindowManager::restore}}) {
        SCOPED_TRACE(int(c.state));
        window.setWindowState(c.state);
        EXPECT_TRUE((manager.*c.query)());
        (manager.*c.leave)();
        EXPECT_FALSE((manager.*c.query)());
        // Comparing with WindowNoState also catches a leave method that swaps one state for
        // another.
        EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    }
    window.setWindowState(Qt::WindowFullScreen);
    EXPECT_TRUE(manager.isFullScreen());
    manager.setFullScreen(false);
    EXPECT_FALSE(manager.isFullScreen());

    // Showing a minimised window restores it first.
    window.setWindowState(Qt::WindowMinimized);
    manager.show();
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMinimized));
}

TEST(QtWindowManager, AMissingWindowFailsEveryOperation)
{
    // On the heap so that it can be deleted while the manager still holds its pointer.
    auto *window = new QWidget;
    QtWindowManager manager(window);
    delete window;
    EXPECT_THROW(manager.ensureInitialized(), WindowError);
    // The task has to be run here, as the error may surface only when it is awaited.
    EXPECT_THROW(runTask(manager.waitUntilReadyToShow()), WindowError);
    EXPECT_THROW(manager.setSize(QSizeF(10, 10)), WindowError);
    EXPECT_THROW(manager.bounds(), WindowError);
    EXPECT_THROW(manager.show(), WindowError);

    // A widget with a parent is not a top-level window, so the manager refuses it although it
    // exists. The parent owns and deletes it.
    QWidget parent;
    QtWindowManager child(new QWidget(&parent));
    EXPECT_THROW(child.ensureInitialized(), WindowError);
}

TEST(QtDisplaySource, ReportsTheScreensWithTheirAvailableAreas)
{
    QtDisplaySource source;
    const std::vector<DisplayInfo> displays = source.displays();
    ASSERT_EQ(displays.size(), size_t(QGuiApplication::screens().size()));
    // An assertion, since the checks below dereference the primary screen.
    ASSERT_FALSE(displays.empty());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const DisplayInfo primary = source.primaryDisplay();
    EXPECT_EQ(primary.name, screen->name());
    EXPECT_EQ(primary.size, QSizeF(screen->geometry().size()));
    EXPECT_EQ(primary.visiblePosition, QPointF(screen->availableGeometry().topLeft()));
    EXPECT_EQ(primary.visibleSize, QSizeF(screen->availableGeometry().size()));
}
