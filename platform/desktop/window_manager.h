// The main window's management: size, position, state, title, colour, show
// and focus. Qt's top-level widget in the program, a recording fake in tests.
// Every operation throws WindowError when the window cannot carry it out.
#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace zumbel::platform::desktop {

enum class TitleBarStyle { Normal, Hidden };

class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    // Completes once the native window exists and can be shown.
    virtual QCoro::Task<void> waitUntilReadyToShow() = 0;

    virtual void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isMaximized() const = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;

    // Logical pixels; the platform applies the display's pixel ratio.
    virtual void setSize(QSizeF size) = 0;
    virtual void setMinimumSize(QSizeF size) = 0;
    // Position of the window and its size.
    virtual QRectF bounds() const = 0;
    virtual void setPosition(QPointF position) = 0;
    virtual void setBackgroundColor(QColor color) = 0;
    virtual void setTitle(const QString &title) = 0;

    // Shows and activates the window (restored first when minimised).
    virtual void show() = 0;
    virtual void focus() = 0;
};

} // namespace zumbel::platform::desktop
