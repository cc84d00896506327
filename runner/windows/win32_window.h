// A DPI-aware top-level window that hosts one child window.
#pragma once

#include <string>
#include <windows.h>

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the native window hidden; origin and size are logical pixels,
    // scaled by the DPI of the monitor nearest the origin.
    bool OpenWindow(const std::wstring &title, const Point &origin, const Size &size);
    void CloseWindow();
    void SetExitOnClose(bool exit_on_close);
    RECT ClientArea() const;
    void AttachChild(HWND content);
    void Reveal();
    HWND GetHandle() const { return window_handle_; }

    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    bool exit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_window_ = nullptr;
};

inline constexpr wchar_t kWindowClassName[] = L"HOST_RUNNER_WIN32_WINDOW";
inline constexpr UINT kDwmColorizationColorChanged = 0x320;

// Logical pixels to physical at a monitor's DPI, truncated toward zero.
int ScaleForDpi(int logical, UINT dpi);

// The number of Win32Window objects alive.
int LiveWindowCount();

// Gives the title bar the dark look when the user's apps use the dark theme.
void ApplySystemTheme(HWND window);
