// Window management over a native top-level window that holds the
// application's window as a child (the Windows program's host window).
// Sizes and positions are logical pixels, scaled by the monitor's DPI.
#pragma once

#include "platform/desktop/window_manager.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <windows.h>

namespace zumbel::platform::desktop {

class Win32WindowManager : public WindowManager {
public:
    // dpiOf answers the DPI of a monitor (96 is 100 %).
    Win32WindowManager(QWidget *content, std::function<UINT(HMONITOR)> dpiOf);

    // The window property under which the minimum size waits for the host's
    // WM_GETMINMAXINFO (physical pixels, width in the low word).
    static const wchar_t *const kMinimumSizeProperty;

    void ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow() override;

    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;
    bool isMaximized() const override;
    void unmaximize() override;
    bool isMinimized() const override;
    void restore() override;

    void setSize(QSizeF size) override;
    void setMinimumSize(QSizeF size) override;
    QRectF bounds() const override;
    void setPosition(QPointF position) override;
    void setBackgroundColor(QColor color) override;
    void setTitle(const QString &title) override;

    void show() override;
    void focus() override;

private:
    HWND root() const;
    double scale(HWND window) const;

    QPointer<QWidget> content_;
    std::function<UINT(HMONITOR)> dpiOf_;
    bool fullScreen_ = false;
    WINDOWPLACEMENT placementBeforeFullScreen_{};
    LONG_PTR styleBeforeFullScreen_ = 0;
};

} // namespace zumbel::platform::desktop
