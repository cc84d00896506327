/*
 * Runs the desktop start-up sequence against a fake window manager and fake display source, then
 * checks the recorded window calls, the final window state and the log. Each test fills a Desktop
 * fixture, installs it and only then runs initialize, because DesktopBootstrap is reached through
 * static calls and works on what was installed last. Window errors must end start-up, while update
 * errors must only leave a log line.
 */
#include "app/core/desktop/desktop_bootstrap.h"
#include "platform/desktop/fake_display_source.h"
#include "platform/desktop/fake_window_manager.h"
#include "platform/desktop/window_error.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::platform::desktop;
using zumbel::test::LogCapture;
using zumbel::test::runTask;

namespace {

// Discards what the updater reports, so the tests can see an update failure only through the log.
class SilentPresenter : public UpdatePresenter {
public:
    void showUpdateAvailable(const AppcastItem &, const QString &) override { }
    void showUpToDate(const QString &) override { }
    void showCheckFailed(const QString &) override { }
};

// Passing nullopt for both visible values describes a display that reports only its full size,
// which makes centring fall back to that size.
DisplayInfo display(QSizeF size, std::optional<QPointF> visiblePos, std::optional<QSizeF> visibleSize)
{
    DisplayInfo info;
    info.size = size;
    info.visiblePosition = visiblePos;
    info.visibleSize = visibleSize;
    return info;
}

struct Desktop {
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakeDisplaySource> displays = std::make_shared<FakeDisplaySource>();
    std::shared_ptr<AppcastUpdater> updater = std::make_shared<AppcastUpdater>(DesktopBootstrap::appVersion(),
                                                                               std::make_shared<SilentPresenter>());

    // The fixture keeps its own shared pointers, so a test can still inspect the fakes after
    // start-up has used them. An empty host means no update feed is configured.
    void install(QString host = {}) { DesktopBootstrap::install({window, displays, updater, std::move(host)}); }
};

} // namespace

TEST(DesktopBootstrap, AppliesTheWindowOptionsInOrderAndLeavesAMaximisedWindowFirst)
{
    Desktop desktop;
    desktop.window->maximized = true;
    desktop.window->windowBounds = QRectF(0, 0, 1280, 820);
    desktop.displays->setDisplays({display({1920, 1080}, QPointF(0, 0), QSizeF(1920, 1040))});
    desktop.displays->setCursorPosition({100, 100});
    desktop.install();
    LogCapture log;
    runTask(DesktopBootstrap::initialize());

    const QStringList calls = desktop.window->calls();
    // Gives the position of the first call starting with the prefix, or -1 when there is none. As
    // the chain below starts from an index of at least 0, a missing later call yields -1 and fails
    // its comparison too.
    const auto indexOf = [&](const QString &prefix) {
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].startsWith(prefix))
                return i;
        return qsizetype(-1);
    };
    ASSERT_GE(indexOf("unmaximize"), 0) << calls.join(" | ").toStdString();
    EXPECT_LT(indexOf("unmaximize"), indexOf("setSize"));
    EXPECT_LT(indexOf("setSize"), indexOf("setPosition"));
    EXPECT_LT(indexOf("setPosition"), indexOf("setMinimumSize"));
    // The trailing space keeps a longer call name that begins with setTitle from matching.
    EXPECT_LT(indexOf("setMinimumSize"), indexOf("setTitle "));
    EXPECT_EQ(desktop.window->title, "Zumbel Staff");
    EXPECT_EQ(desktop.window->backgroundColor, QColor("#FAF8F4"));
    // Centred in the visible area: (1920 - 1280) / 2 = 320 and (1040 - 820) / 2 = 110.
    EXPECT_EQ(desktop.window->windowBounds.topLeft(), QPointF(320, 110));
    EXPECT_TRUE(desktop.window->visible);
    EXPECT_TRUE(desktop.window->focused);
    // No update host configured: the feed set-up fails, is logged, start-up goes on.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("[DesktopBootstrap] auto-update setup failed: "));
}

TEST(DesktopBootstrap, CentresOnTheDisplayUnderTheCursor)
{
    struct Case {
        const char *what;
        std::vector<DisplayInfo> displays;
        QPointF cursor;
        QPointF expected;
    };
    // Primary 1920x1080 with a 40 px task bar; a secondary 1280x720 to its right.
    const DisplayInfo primary = display({1920, 1080}, QPointF(0, 0), QSizeF(1920, 1040));
    const DisplayInfo secondary = display({1280, 720}, QPointF(1920, 0), QSizeF(1280, 680));
    // On the secondary, x is 1920 + (1280 - 1280) / 2 = 1920 and y is (680 - 820) / 2 = -70: a
    // window taller than the area is not clamped. The point (2000, 900) lies below the secondary's
    // 720 px, on no display, so the primary is used. Without a visible area the full height
    // counts: (1080 - 820) / 2 = 130.
    const Case cases[] = {
        {"cursor on the primary", {primary, secondary}, {10, 10}, {320, 110}},
        {"cursor on the secondary", {primary, secondary}, {2000, 500}, {1920, -70}},
        {"cursor in the gap below the secondary", {primary, secondary}, {2000, 900}, {320, 110}},
        {"display without a visible area", {display({1920, 1080}, std::nullopt, std::nullopt)}, {10, 10}, {320, 130}},
    };
    for (const auto &c : cases) {
        Desktop desktop;
        desktop.window->windowBounds = QRectF(0, 0, 1280, 820);
        desktop.displays->setDisplays(c.displays);
        desktop.displays->setCursorPosition(c.cursor);
        desktop.install();
        runTask(DesktopBootstrap::initialize());
        EXPECT_EQ(desktop.window->windowBounds.topLeft(), c.expected) << c.what;
    }
}

TEST(DesktopBootstrap, AWindowManagerFailureStopsStartUp)
{
    Desktop desktop;
    desktop.displays->setDisplays({display({1920, 1080}, std::nullopt, std::nullopt)});
    desktop.window->failOn("setSize");
    desktop.install();
    // The error reaches the caller through the task, and the window is still hidden because
    // start-up ended before showing it.
    EXPECT_THROW(runTask(DesktopBootstrap::initialize()), WindowError);
    EXPECT_FALSE(desktop.window->visible);
}

TEST(DesktopBootstrap, UnreachableUpdateHostIsLoggedAndManualCheckFailureToo)
{
    Desktop desktop;
    desktop.displays->setDisplays({display({1920, 1080}, std::nullopt, std::nullopt)});
    desktop.install(QStringLiteral("http://127.0.0.1:9")); // discard port: nothing answers
    LogCapture log;
    runTask(DesktopBootstrap::initialize());
    // The failed connection may be logged after initialize has returned, so the test polls for the
    // line.
    ASSERT_TRUE(zumbel::test::waitUntil(
        [&] { return !log.linesStartingWith("[DesktopBootstrap] auto-update setup failed: ").isEmpty(); }));
    // The manual check logs its failure before its task ends and does not throw, so no polling is
    // needed here.
    runTask(DesktopBootstrap::checkForUpdatesNow());
    EXPECT_FALSE(log.linesStartingWith("[DesktopBootstrap] manual update check failed: ").isEmpty());
}
