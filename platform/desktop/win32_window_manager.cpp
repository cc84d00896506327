/*
 * Runs the native host window through Win32 calls while holding only the child widget inside it.
 * Each operation first asks root() for the host's handle, looked up afresh from the child, so a
 * destroyed widget or missing host ends in a WindowError and no stale handle is kept. Logical
 * sizes and positions become physical pixels through scale() and toPixels(), and bounds() divides
 * them back. Full screen is the one state tracked here: entering it stores the placement and style
 * that leaving it writes back.
 */
#include "platform/desktop/win32_window_manager.h"

#include "platform/desktop/window_error.h"

#include <QPalette>
#include <cmath>

namespace zumbel::platform::desktop {

const wchar_t *const Win32WindowManager::kMinimumSizeProperty = L"ZumbelMinimumSize";

namespace {

// Rounds to the nearest pixel rather than truncating: 100.5 logical at 150 % is 150.75, so 151.
int toPixels(double logical, double factor)
{
    return static_cast<int>(std::lround(logical * factor));
}

} // namespace

Win32WindowManager::Win32WindowManager(QWidget *content, std::function<UINT(HMONITOR)> dpiOf)
    : content_(content), dpiOf_(std::move(dpiOf))
{
}

HWND Win32WindowManager::root() const
{
    // The QPointer turns null by itself when the widget is deleted.
    if (!content_)
        throw WindowError(QStringLiteral("The main window does not exist"));
    const auto child = reinterpret_cast<HWND>(content_->winId());
    // GA_ROOT gives the child itself while it has no parent window, so top == child means it was
    // never placed in a host.
    HWND top = child ? GetAncestor(child, GA_ROOT) : nullptr;
    if (!top || top == child || !IsWindow(top))
        throw WindowError(QStringLiteral("The main window has no host window"));
    return top;
}

double Win32WindowManager::scale(HWND window) const
{
    // A missing dpiOf_ or an answer of 0 counts as 96, factor 1.0; 144 gives 1.5. This keeps the
    // divisions in bounds() away from zero.
    const UINT dpi = dpiOf_ ? dpiOf_(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) : 96;
    return (dpi ? dpi : 96) / 96.0;
}

void Win32WindowManager::ensureInitialized()
{
    root();
}

QCoro::Task<void> Win32WindowManager::waitUntilReadyToShow()
{
    // The host window exists before the application starts.
    root();
    co_return;
}

void Win32WindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    HWND window = root();
    LONG_PTR bits = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR buttons = WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU;
    if (style == TitleBarStyle::Normal)
        bits |= WS_CAPTION | WS_THICKFRAME;
    else
        bits &= ~static_cast<LONG_PTR>(WS_CAPTION);
    if (windowButtonsVisible)
        bits |= buttons;
    else
        bits &= ~buttons;
    SetWindowLongPtrW(window, GWL_STYLE, bits);
    // Windows caches the frame, so a changed style shows only after SWP_FRAMECHANGED; the other
    // flags leave place, size and order alone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool Win32WindowManager::isFullScreen() const
{
    root();
    return fullScreen_;
}

void Win32WindowManager::setFullScreen(bool fullScreen)
{
    HWND window = root();
    // Entering twice would store the full-screen placement and style over the ones to return to.
    if (fullScreen == fullScreen_)
        return;
    if (fullScreen) {
        // GetWindowPlacement needs the length filled in beforehand.
        placementBeforeFullScreen_.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(window, &placementBeforeFullScreen_);
        styleBeforeFullScreen_ = GetWindowLongPtrW(window, GWL_STYLE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        // Looked up before the style changes, so a throw leaves the window as it was and
        // fullScreen_ false.
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            throw WindowError(QStringLiteral("The window's monitor is unknown"));
        SetWindowLongPtrW(window, GWL_STYLE, styleBeforeFullScreen_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        // rcMonitor is the whole monitor, taskbar included, unlike rcWork.
        const RECT &area = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, styleBeforeFullScreen_);
        SetWindowPlacement(window, &placementBeforeFullScreen_);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    fullScreen_ = fullScreen;
}

bool Win32WindowManager::isMaximized() const
{
    return IsZoomed(root());
}

void Win32WindowManager::unmaximize()
{
    HWND window = root();
    // SW_RESTORE would also bring back a minimised window, hence the check.
    if (IsZoomed(window))
        ShowWindow(window, SW_RESTORE);
}

bool Win32WindowManager::isMinimized() const
{
    return IsIconic(root());
}

void Win32WindowManager::restore()
{
    HWND window = root();
    // Without the check a maximised window would drop to its normal size.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
}

void Win32WindowManager::setSize(QSizeF size)
{
    HWND window = root();
    const double factor = scale(window);
    if (!SetWindowPos(window, nullptr, 0, 0, toPixels(size.width(), factor), toPixels(size.height(), factor),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        throw WindowError(QStringLiteral("The window cannot be resized"));
}

void Win32WindowManager::setMinimumSize(QSizeF size)
{
    HWND window = root();
    const double factor = scale(window);
    // Both sides share one 32-bit value, so each must fit 16 bits: 800 × 600 at 150 % is stored as
    // 1200 low, 900 high.
    const auto width = static_cast<WORD>(toPixels(size.width(), factor));
    const auto height = static_cast<WORD>(toPixels(size.height(), factor));
    SetPropW(window, kMinimumSizeProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(MAKELONG(width, height))));
}

QRectF Win32WindowManager::bounds() const
{
    HWND window = root();
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        throw WindowError(QStringLiteral("The window's bounds are unknown"));
    const double factor = scale(window);
    return QRectF(rect.left / factor, rect.top / factor, (rect.right - rect.left) / factor,
                  (rect.bottom - rect.top) / factor);
}

void Win32WindowManager::setPosition(QPointF position)
{
    HWND window = root();
    // The factor is that of the monitor the window is on before the move, the one bounds() divides
    // by.
    const double factor = scale(window);
    if (!SetWindowPos(window, nullptr, toPixels(position.x(), factor), toPixels(position.y(), factor), 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        throw WindowError(QStringLiteral("The window cannot be moved"));
}

void Win32WindowManager::setBackgroundColor(QColor color)
{
    root();
    // The application's window covers the host's whole client area.
    QPalette palette = content_->palette();
    palette.setColor(QPalette::Window, color);
    content_->setPalette(palette);
    content_->setAutoFillBackground(true);
}

void Win32WindowManager::setTitle(const QString &title)
{
    if (!SetWindowTextW(root(), reinterpret_cast<const wchar_t *>(title.utf16())))
        throw WindowError(QStringLiteral("The window's title cannot be set"));
}

void Win32WindowManager::show()
{
    HWND window = root();
    // SW_SHOW alone would leave a minimised window minimised.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
}

void Win32WindowManager::focus()
{
    HWND window = root();
    SetForegroundWindow(window);
    // Keyboard input goes to the focused window, so the child must have the focus rather than the
    // host.
    SetFocus(reinterpret_cast<HWND>(content_->winId()));
}

} // namespace zumbel::platform::desktop
