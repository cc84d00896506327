// The title bar follows the user's app theme from the registry. These tests
// change the wine prefix's registry, so ctest runs them one at a time.
#include "system_calls.h"
#include "test_support.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zumbel_windows_test;

namespace {

struct DwmCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};

// recordDwm is called through a plain function pointer and can carry no state, so its calls land
// here. A test with several cases clears the list between them.
std::vector<DwmCall> dwmCalls;

HRESULT WINAPI recordDwm(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    // The size is checked because the next line reads the value as a BOOL.
    EXPECT_EQ(size, sizeof(BOOL));
    dwmCalls.push_back({window, attribute, *static_cast<const BOOL *>(value)});
    return S_OK;
}

// Sends the title bar calls to recordDwm for the length of one test. The saved copy of the table
// is put back afterwards, since the table is shared by the process.
class Theme : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = systemCalls();
        systemCalls().dwmSetWindowAttribute = &recordDwm;
        dwmCalls.clear();
    }
    void TearDown() override
    {
        systemCalls() = saved_;
        // The registry outlasts the test, so it is left at the light theme, whatever value was
        // there before.
        const DWORD light = 1;
        setAppsUseLightTheme(&light);
    }

private:
    SystemCalls saved_{};
};

// present tells whether the registry value exists at all; value is not written when it is false.
// dark lists the expected calls, and an empty list means that no call may be made.
struct ThemeCase {
    const char *name;
    bool present;
    DWORD value;
    std::vector<BOOL> dark;
};

// Only 0 means dark: 2 is treated like 1 and turns the dark title bar off. Without the value the
// attribute isn't set at all, which differs from setting it to FALSE.
TEST_F(Theme, DarkTitleBarExactlyWhenAppsUseTheDarkTheme)
{
    const ThemeCase cases[] = {
        {"dark", true, 0, {TRUE}},
        {"light", true, 1, {FALSE}},
        {"any other value is light", true, 2, {FALSE}},
        {"no value", false, 0, {}},
    };
    // A handle that always exists; the recorder just notes it, so the desktop itself isn't
    // changed.
    HWND window = ::GetDesktopWindow();
    for (const auto &c : cases) {
        setAppsUseLightTheme(c.present ? &c.value : nullptr);
        dwmCalls.clear();
        ApplySystemTheme(window);
        std::vector<BOOL> dark;
        for (const auto &call : dwmCalls) {
            EXPECT_EQ(call.attribute, 20u) << c.name;
            EXPECT_EQ(call.window, window) << c.name;
            dark.push_back(call.value);
        }
        EXPECT_EQ(dark, c.dark) << c.name;
    }
}

// The text "0" would mean dark if it were read as a number. Stored as a string it must be ignored,
// with no call made.
TEST_F(Theme, KeepsTheDefaultWhenTheValueIsNotANumber)
{
    const wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const wchar_t text[] = L"0";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_SZ, text, sizeof text);
    ApplySystemTheme(::GetDesktopWindow());
    EXPECT_TRUE(dwmCalls.empty());
}

// Opening the window must make exactly one call, for its own handle. SendMessageW returns after
// the message has been handled, so the second call, now with the light value, can be checked
// straight away.
TEST_F(Theme, AppliedAtCreationAndAgainWhenTheColorizationChanges)
{
    const DWORD dark = 0;
    setAppsUseLightTheme(&dark);
    Win32Window window;
    ASSERT_TRUE(window.OpenWindow(L"theme", {10, 10}, {300, 200}));
    ASSERT_EQ(dwmCalls.size(), 1u);
    EXPECT_EQ(dwmCalls[0].window, window.GetHandle());
    EXPECT_EQ(dwmCalls[0].value, TRUE);

    const DWORD light = 1;
    setAppsUseLightTheme(&light);
    EXPECT_EQ(::SendMessageW(window.GetHandle(), kDwmColorizationColorChanged, 0, 0), 0);
    ASSERT_EQ(dwmCalls.size(), 2u);
    EXPECT_EQ(dwmCalls[1].value, FALSE);
}

} // namespace
