// The host window against a fake engine controller: what it asks of the engine
// at creation, when it shows, and how it shares messages with the engine.
#include "host_window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

// The test owns this log and the fake controller holds a reference to it, so calls made during the
// controller's destruction can still be read once the controller is gone.
struct FakeEngineLog {
    std::vector<std::string> calls;
    int width = 0;
    int height = 0;
    std::vector<std::string> arguments;
    std::function<void()> nextFrame;
    // Starts as true so that a test expecting false passes only if ForceRedraw really ran and
    // found the top-level window hidden.
    bool visibleAtRedraw = true;
};

// Plays the engine for HostWindow: each switch given to the constructor sets one answer, and the
// calls the tests care about leave a line in the shared log in the order they arrive.
class FakeController final : public EngineViewController {
public:
    FakeController(FakeEngineLog &log, bool hasEngine, bool hasView, std::map<UINT, LRESULT> handled)
        : log_(log), hasEngine_(hasEngine), handled_(std::move(handled))
    {
        if (hasView) {
            // A static local's initialiser runs once per process, so the class is registered by
            // the first controller that has a view. Later controllers reuse it, since registering
            // the same class name again would fail.
            static const bool registered = [] {
                WNDCLASSW viewClass{};
                viewClass.lpfnWndProc = &::DefWindowProcW;
                viewClass.hInstance = ::GetModuleHandleW(nullptr);
                viewClass.lpszClassName = L"ZumbelFakeView";
                return ::RegisterClassW(&viewClass) != 0;
            }();
            (void)registered;
            // A WS_CHILD window needs a parent at creation, and the factory is given a size and a
            // project but no host window. HWND_MESSAGE fills that place, off the screen, until the
            // host takes the view over.
            view_ = ::CreateWindowExW(0, L"ZumbelFakeView", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE,
                                      nullptr, ::GetModuleHandleW(nullptr), nullptr);
        }
    }
    ~FakeController() override
    {
        // Logged for every fake, with or without a view, so the absence of "released" in a log
        // means the controller was still alive when the log was read.
        log_.calls.push_back("released");
        if (view_)
            ::DestroyWindow(view_);
    }
    FakeController(const FakeController &) = delete;
    FakeController &operator=(const FakeController &) = delete;

    bool HasEngine() const override { return hasEngine_; }
    HWND ViewWindow() const override { return view_; }
    // A message listed in handled_ counts as handled and its mapped value is the answer; others
    // give nullopt, which leaves them to the window. With {WM_FONTCHANGE, 3} a font change answers
    // 3 and a DPI change answers nullopt.
    std::optional<LRESULT> HandleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        const auto found = handled_.find(message);
        if (found == handled_.end())
            return std::nullopt;
        return found->second;
    }
    void ReloadSystemFonts() override { log_.calls.push_back("reload fonts"); }
    void SetNextFrameCallback(std::function<void()> callback) override
    {
        log_.calls.push_back("next frame");
        // The callback is kept, not run, so the test itself decides when the first frame happens.
        log_.nextFrame = std::move(callback);
    }
    void ForceRedraw() override
    {
        log_.calls.push_back(std::string("redraw") + (::GetParent(view_) ? " attached" : ""));
        // GA_ROOT climbs from the view to its top-level window, so this notes whether the host
        // window is showing. The view has WS_VISIBLE from the start and its own style would tell
        // nothing.
        log_.visibleAtRedraw = ::IsWindowVisible(::GetAncestor(view_, GA_ROOT)) != FALSE;
    }
    void RegisterPlugins() override { log_.calls.push_back("plugins"); }

private:
    FakeEngineLog &log_;
    bool hasEngine_;
    HWND view_ = nullptr;
    std::map<UINT, LRESULT> handled_;
};

// The log is captured by reference and is written to when the controller is destroyed. Declare it
// before the HostWindow, as the tests do, so that it is destroyed after the window.
ViewControllerFactory fakeFactory(FakeEngineLog &log, bool hasEngine = true, bool hasView = true,
                                  std::map<UINT, LRESULT> handled = {})
{
    return [&log, hasEngine, hasView, handled](int width, int height, const EngineProject &project) {
        // Logged before the fake is built, so a case that fails for lack of an engine or a view
        // still shows that the factory was asked.
        log.calls.push_back("create");
        log.width = width;
        log.height = height;
        log.arguments = project.entry_point_arguments;
        return std::make_unique<FakeController>(log, hasEngine, hasView, handled);
    };
}

// The folder is a fixed "data" that the fake doesn't look at; the arguments are what the fake
// factory copies into the log.
EngineProject projectWith(std::vector<std::string> arguments)
{
    EngineProject project(L"data");
    project.entry_point_arguments = std::move(arguments);
    return project;
}

// The 800 by 600 given to OpenWindow includes the frame, so the engine's size is compared with the
// client area. Opening must leave the window hidden; running the saved callback by hand stands for
// the first frame and must show it.
TEST(HostWindow, StartsTheEngineInItsClientAreaAndShowsAtTheFirstFrame)
{
    FakeEngineLog log;
    HostWindow window(projectWith({"one", ""}), fakeFactory(log));
    ASSERT_TRUE(window.OpenWindow(L"zumbel_staff", {10, 10}, {800, 600}));
    const RECT client = window.ClientArea();
    EXPECT_EQ(log.width, client.right - client.left);
    EXPECT_EQ(log.height, client.bottom - client.top);
    EXPECT_EQ(log.arguments, (std::vector<std::string>{"one", ""}));
    // Plugins before the view is attached; the redraw comes last, with the view in place.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"create", "plugins", "next frame", "redraw attached"}));
    EXPECT_FALSE(log.visibleAtRedraw);
    EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
    // Calling an empty std::function throws, so the test stops here if no callback was set.
    ASSERT_TRUE(log.nextFrame);
    log.nextFrame();
    EXPECT_TRUE(::IsWindowVisible(window.GetHandle()));
}

// The log must hold "create" alone: no plugins, no frame callback and no redraw after a failed
// start. The missing "released" also shows that the host window still holds the failed controller
// when OpenWindow has returned false.
TEST(HostWindow, FailsToOpenWithoutAnEngineOrAView)
{
    struct Case {
        const char *name;
        bool hasEngine;
        bool hasView;
    };
    for (const Case &c : {Case{"no engine", false, true}, Case{"no view", true, false}}) {
        FakeEngineLog log;
        HostWindow window(projectWith({}), fakeFactory(log, c.hasEngine, c.hasView));
        EXPECT_FALSE(window.OpenWindow(L"zumbel_staff", {10, 10}, {800, 600})) << c.name;
        EXPECT_EQ(log.calls, (std::vector<std::string>{"create"})) << c.name;
    }
}

TEST(HostWindow, ReleasesTheEngineWhenTheNativeWindowGoes)
{
    FakeEngineLog log;
    HostWindow window(projectWith({}), fakeFactory(log));
    ASSERT_TRUE(window.OpenWindow(L"zumbel_staff", {10, 10}, {800, 600}));
    ::DestroyWindow(window.GetHandle());
    // Read while the HostWindow object still exists, so the release must come from the native
    // window's destruction and not from the object's destructor.
    EXPECT_EQ(log.calls.back(), "released");
    EXPECT_EQ(window.GetHandle(), nullptr);

    // Without an engine a font change reloads nothing.
    log.calls.clear();
    // No native window is left to send to, so the handler is called directly with a null handle.
    EXPECT_EQ(window.HandleMessage(nullptr, WM_FONTCHANGE, 0, 0), 0);
    EXPECT_TRUE(log.calls.empty());
}

// One message with the engine's reaction in handled and the outcome wanted: the value SendMessageW
// returns, whether the window takes the suggested rectangle, and whether the fonts are reloaded.
struct Offered {
    const char *name;
    UINT message;
    std::map<UINT, LRESULT> handled;
    LRESULT answer;
    bool moved;
    bool reloadsFonts;
};

// The handled cases use answers other than 0, such as 7 and 3, so the engine's own value can be
// told from the window's default of 0. When the engine answers, the window must do nothing more of
// its own: no move and no font reload.
TEST(HostWindow, OffersEveryMessageToTheEngineFirst)
{
    const Offered cases[] = {
        {"dpi change not handled", WM_DPICHANGED, {}, 0, true, false},
        {"dpi change handled", WM_DPICHANGED, {{WM_DPICHANGED, 7}}, 7, false, false},
        {"font change not handled", WM_FONTCHANGE, {}, 0, false, true},
        {"font change handled", WM_FONTCHANGE, {{WM_FONTCHANGE, 3}}, 3, false, false},
    };
    for (const auto &c : cases) {
        FakeEngineLog log;
        HostWindow window(projectWith({}), fakeFactory(log, true, true, c.handled));
        ASSERT_TRUE(window.OpenWindow(L"zumbel_staff", {10, 10}, {640, 480})) << c.name;
        RECT before{};
        ::GetWindowRect(window.GetHandle(), &before);
        // WM_DPICHANGED carries the new DPI in wParam, here 120 for both axes, and a pointer to
        // the suggested rectangle in lParam. It is 800 wide and starts at 200, so it differs from
        // the opened window, 640 wide at 10, in both edges checked below.
        RECT suggested{200, 100, 1000, 700};
        // Opening the window has logged its own calls; clearing them leaves what this message
        // alone causes.
        log.calls.clear();
        const LRESULT answer = ::SendMessageW(window.GetHandle(), c.message, MAKEWPARAM(120, 120),
                                              reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(answer, c.answer) << c.name;
        RECT after{};
        ::GetWindowRect(window.GetHandle(), &after);
        EXPECT_EQ(after.left == suggested.left && after.right == suggested.right, c.moved) << c.name;
        if (!c.moved) {
            EXPECT_EQ(after.left, before.left) << c.name;
        }
        EXPECT_EQ(log.calls == std::vector<std::string>{"reload fonts"}, c.reloadsFonts) << c.name;
    }
}

} // namespace
