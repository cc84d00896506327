/*
 * Wraps one native window in a C++ object and routes its messages to virtual methods. OpenWindow
 * passes the object to Windows, StaticWindowProc stores it in the window on WM_NCCREATE, and later
 * messages reach HandleMessage through that pointer. Closing can start from the object or from
 * Windows; both ways meet in CloseWindow. The objects share one window class, registered at the
 * first opening and dropped with the last object.
 */
#include "win32_window.h"

#include "engine_api.h"
#include "system_calls.h"

namespace {

constexpr DWORD kDarkModeAttribute = 20;
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Counts objects, not native windows: an object that is closed but still alive keeps the class
// registered.
int liveWindowCount = 0;
bool windowClassRegistered = false;

void registerWindowClassOnce()
{
    if (windowClassRegistered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::StaticWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.lpszClassName = kWindowClassName;
    // A failed registration shows when the window cannot be created.
    ::RegisterClassW(&windowClass);
    windowClassRegistered = true;
}

void unregisterWindowClass()
{
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
    windowClassRegistered = false;
}

// Scales the non-client area with the DPI on systems that know the call.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

int ScaleForDpi(int logical, UINT dpi)
{
    const double scale = dpi / 96.0;
    // At 120 DPI the scale is 1.25, so 1280 becomes 1600 and 10 becomes 12.
    return static_cast<int>(logical * scale);
}

int LiveWindowCount()
{
    return liveWindowCount;
}

void ApplySystemTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof light;
    // Without a readable value the title bar is left as it is.
    if (::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size) !=
        ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    systemCalls().dwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Lowered before CloseWindow, so that the last object finds the count at 0 there and
    // unregisters the class.
    --liveWindowCount;
    CloseWindow();
}

bool Win32Window::OpenWindow(const std::wstring &title, const Point &origin, const Size &size)
{
    // Lets an object be opened again: its earlier window goes first.
    CloseWindow();
    registerWindowClassOnce();

    // The unscaled origin picks the monitor, since the DPI needed for scaling comes from that
    // monitor.
    const POINT target{origin.x, origin.y};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = ZumbelGetDpiForMonitor(monitor);
    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, ScaleForDpi(origin.x, dpi),
                                    ScaleForDpi(origin.y, dpi), ScaleForDpi(size.width, dpi),
                                    ScaleForDpi(size.height, dpi), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return OnWindowCreated();
}

void Win32Window::CloseWindow()
{
    // Runs before DestroyWindow so that a subclass can release its content while the parent window
    // still exists. DestroyWindow sends WM_DESTROY, whose handler calls CloseWindow again, so the
    // hook must bear being called twice.
    OnWindowDestroyed();
    if (window_handle_) {
        HWND window = window_handle_;
        window_handle_ = nullptr;
        ::DestroyWindow(window);
    }
    // Reached only from the last destructor, as an object counts itself while it lives.
    if (liveWindowCount == 0)
        unregisterWindowClass();
}

void Win32Window::SetExitOnClose(bool exit_on_close)
{
    exit_on_close_ = exit_on_close;
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    ::GetClientRect(window_handle_, &area);
    return area;
}

void Win32Window::AttachChild(HWND content)
{
    // The parent is set before the move because a child's position is relative to its parent's
    // client area.
    child_window_ = content;
    ::SetParent(content, window_handle_);
    const RECT area = ClientArea();
    ::MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(content);
}

void Win32Window::Reveal()
{
    ::ShowWindow(window_handle_, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages that come before WM_NCCREATE find no stored pointer and take the default path at
    // the end.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here because more messages arrive before CreateWindowExW returns, and their handlers
        // use the handle.
        self->window_handle_ = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Windows is already destroying the window; with the handle cleared, CloseWindow only runs
        // the hook and does not destroy it again.
        window_handle_ = nullptr;
        CloseWindow();
        // The quit message makes GetMessageW return 0, which ends the loop in RunZumbelStaff.
        if (exit_on_close_)
            ::PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // Null until AttachChild, so sizing during creation does nothing.
        if (child_window_) {
            const RECT area = ClientArea();
            ::MoveWindow(child_window_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Keyboard input should go to the content, not to the frame around it.
        if (child_window_)
            ::SetFocus(child_window_);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case kDwmColorizationColorChanged:
        ApplySystemTheme(window_handle_);
        return 0;
    default:
        return ::DefWindowProcW(window_handle_, message, wparam, lparam);
    }
}

// When an override returns false, OpenWindow fails but the native window stays until CloseWindow
// or the destructor.
bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() { }
