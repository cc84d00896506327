// The top-level window on the real Win32 window manager: where it opens at a
// DPI, its class, and its answers to the messages it handles itself.
#include "test_support.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zumbel_windows_test;

namespace {

// The expected physical values for a window asked for at logical 10, 10 with a size of 1280 by
// 720.
struct Scaled {
    UINT dpi;
    int x, y, width, height;
};

TEST(ScaleForDpi, ScalesLogicalPixelsAndTruncates)
{
    // The factor is dpi / 96. At 120, 10 becomes 12.5 and is cut to 12, while 1280 becomes 1600.
    // At 72, 7.5 is cut to 7, so rounding to nearest would fail both rows.
    const Scaled cases[] = {
        {96, 10, 10, 1280, 720},
        {120, 12, 12, 1600, 900},
        {144, 15, 15, 1920, 1080},
        {72, 7, 7, 960, 540},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScaleForDpi(10, c.dpi), c.x) << c.dpi;
        EXPECT_EQ(ScaleForDpi(1280, c.dpi), c.width) << c.dpi;
        EXPECT_EQ(ScaleForDpi(720, c.dpi), c.height) << c.dpi;
    }
}

bool classRegistered()
{
    // The structure is only there because the call needs somewhere to write. The answer itself
    // tells whether this module has the class registered.
    WNDCLASSW info{};
    return ::GetClassInfoW(::GetModuleHandleW(nullptr), kWindowClassName, &info) != FALSE;
}

TEST(Win32Window, OpensHiddenAtTheScaledRectangleOfTheMonitorDpi)
{
    const Scaled cases[] = {{96, 10, 10, 1280, 720}, {120, 12, 12, 1600, 900}};
    for (const auto &c : cases) {
        // The DPI has to be in the environment before the window opens, because the scaled
        // rectangle is checked straight after opening. The scope ends with each row, so one row's
        // value does not reach the next.
        ScopedEnvironment dpi(L"ZUMBEL_STANDIN_DPI", std::to_wstring(c.dpi));
        Win32Window window;
        ASSERT_TRUE(window.OpenWindow(L"zumbel_staff", {10, 10}, {1280, 720})) << c.dpi;
        HWND handle = window.GetHandle();
        ASSERT_NE(handle, nullptr);
        RECT frame{};
        ::GetWindowRect(handle, &frame);
        EXPECT_EQ(frame.left, c.x) << c.dpi;
        EXPECT_EQ(frame.top, c.y) << c.dpi;
        EXPECT_EQ(frame.right - frame.left, c.width) << c.dpi;
        EXPECT_EQ(frame.bottom - frame.top, c.height) << c.dpi;
        EXPECT_FALSE(::IsWindowVisible(handle)) << c.dpi;
        // The style is masked first because WS_OVERLAPPEDWINDOW is a group of bits and the window
        // may carry others as well.
        EXPECT_EQ(::GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
        wchar_t title[64] = {};
        ::GetWindowTextW(handle, title, 64);
        EXPECT_EQ(std::wstring(title), L"zumbel_staff");
        window.Reveal();
        EXPECT_TRUE(::IsWindowVisible(handle)) << c.dpi;
    }
}

TEST(Win32Window, RegistersItsClassWhileWindowObjectsLive)
{
    ASSERT_EQ(LiveWindowCount(), 0);
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    // The count follows the C++ objects and not the native windows, so it is already 2 before
    // either one has been opened.
    EXPECT_EQ(LiveWindowCount(), 2);
    ASSERT_TRUE(first->OpenWindow(L"first", {10, 10}, {300, 200}));
    ASSERT_TRUE(second->OpenWindow(L"second", {20, 20}, {300, 200}));
    EXPECT_TRUE(classRegistered());

    // Opening again replaces the earlier native window.
    HWND earlier = first->GetHandle();
    ASSERT_TRUE(first->OpenWindow(L"first again", {10, 10}, {300, 200}));
    EXPECT_FALSE(::IsWindow(earlier));
    EXPECT_NE(first->GetHandle(), earlier);

    // The handle is copied out first, since the object that could give it is gone after the reset.
    HWND firstHandle = first->GetHandle();
    first.reset();
    EXPECT_FALSE(::IsWindow(firstHandle));
    EXPECT_EQ(LiveWindowCount(), 1);
    EXPECT_TRUE(classRegistered());

    second.reset();
    EXPECT_EQ(LiveWindowCount(), 0);
    // Windows refuses to unregister a class that still has windows, so the last object must
    // destroy its native window before it gives up the class.
    EXPECT_FALSE(classRegistered());
}

TEST(Win32Window, DestroyingTheNativeWindowClearsItAndQuitsOnlyWhenAsked)
{
    for (bool exitOnClose : {false, true}) {
        Win32Window window;
        ASSERT_TRUE(window.OpenWindow(L"closing", {10, 10}, {300, 200}));
        window.SetExitOnClose(exitOnClose);
        ::SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
        // SendMessage returns only after the message has been handled, so the handle can be
        // checked at once without pumping messages.
        EXPECT_EQ(window.GetHandle(), nullptr);
        MSG message{};
        // PM_REMOVE takes the quit message off the thread's queue. Left there, it would end a
        // later message loop or be found by a later check on this thread.
        const bool quit = ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        EXPECT_EQ(quit, exitOnClose);
        if (quit) {
            EXPECT_EQ(message.wParam, 0u);
        }
    }
}

TEST(Win32Window, TakesTheSuggestedRectangleWhenTheDpiChanges)
{
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"dpi", {10, 10}, {640, 480}));
    // The edges are left, top, right and bottom, so this is 800 by 600 at 100, 50. It differs from
    // the opening rectangle on all four edges, so a window that ignored the message would fail.
    RECT suggested{100, 50, 900, 650};
    EXPECT_EQ(
        ::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)),
        0);
    RECT frame{};
    ::GetWindowRect(window.GetHandle(), &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 50);
    EXPECT_EQ(frame.right, 900);
    EXPECT_EQ(frame.bottom, 650);
}

// A child window that records the keyboard focus it gets.
HWND makeChild()
{
    // The static local registers the class once for the whole process, as a second registration
    // under the same name would fail.
    static const bool registered = [] {
        WNDCLASSW childClass{};
        childClass.lpfnWndProc = &::DefWindowProcW;
        childClass.hInstance = ::GetModuleHandleW(nullptr);
        childClass.lpszClassName = L"ZumbelTestChild";
        return ::RegisterClassW(&childClass) != 0;
    }();
    (void)registered;
    // The child starts under the message-only parent, so the later GetParent check proves that
    // AttachChild moved it.
    return ::CreateWindowExW(0, L"ZumbelTestChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

TEST(Win32Window, KeepsItsChildOverTheWholeClientArea)
{
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"child", {10, 10}, {640, 480}));
    HWND child = makeChild();
    ASSERT_NE(child, nullptr);
    window.AttachChild(child);
    EXPECT_EQ(::GetParent(child), window.GetHandle());

    // A client rectangle starts at 0, 0, so the child's right and bottom are its width and height.
    // The window's client area is read afresh on each call, which lets the same check serve before
    // and after the resize.
    auto expectCovers = [&](const char *when) {
        RECT client = window.ClientArea();
        RECT childRect{};
        ::GetClientRect(child, &childRect);
        EXPECT_EQ(childRect.right, client.right - client.left) << when;
        EXPECT_EQ(childRect.bottom, client.bottom - client.top) << when;
    };
    expectCovers("attached");
    ::SetWindowPos(window.GetHandle(), nullptr, 0, 0, 800, 700, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    expectCovers("resized");
}

} // namespace
