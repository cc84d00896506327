/*
 * Carries out window operations on a QWidget that is owned elsewhere. Each operation reaches the
 * widget through window(), which throws once the widget is gone. Full screen, unmaximize and
 * restore go through setState(), which changes only the flags it is given. Fractional sizes and
 * positions are rounded to whole pixels on the way in.
 */
#include "platform/desktop/qt_window_manager.h"

#include "platform/desktop/window_error.h"

#include <QPalette>
#include <QWindow>

namespace zumbel::platform::desktop {

QtWindowManager::QtWindowManager(QWidget *window) : window_(window) { }

QWidget &QtWindowManager::window() const
{
    if (!window_)
        throw WindowError(QStringLiteral("The main window does not exist"));
    return *window_;
}

void QtWindowManager::ensureInitialized()
{
    // A child widget would be moved relative to its parent and has no title bar to style.
    if (!window().isWindow())
        throw WindowError(QStringLiteral("The main window is not a top-level window"));
}

QCoro::Task<void> QtWindowManager::waitUntilReadyToShow()
{
    QWidget &widget = window();
    // Creating the native window is what "ready" means for a Qt window.
    widget.winId();
    if (!widget.windowHandle())
        throw WindowError(QStringLiteral("The main window has no native window"));
    co_return;
}

void QtWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    QWidget &widget = window();
    Qt::WindowFlags flags = widget.windowFlags();
    const Qt::WindowFlags buttons = Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (style == TitleBarStyle::Normal)
        flags = (flags & ~Qt::FramelessWindowHint) | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    else
        flags |= Qt::FramelessWindowHint;
    // CustomizeWindowHint is set either way: it turns off Qt's default title bar hints, so the
    // buttons chosen here are the ones asked for.
    if (windowButtonsVisible)
        flags |= buttons | Qt::CustomizeWindowHint;
    else
        flags = (flags & ~buttons) | Qt::CustomizeWindowHint;
    // Stops before the hide and show below when nothing would change.
    if (flags == widget.windowFlags())
        return;
    // Changing the flags hides a shown window; show it again.
    const bool wasVisible = widget.isVisible();
    widget.setWindowFlags(flags);
    if (wasVisible)
        widget.show();
}

bool QtWindowManager::isFullScreen() const
{
    return window().windowState().testFlag(Qt::WindowFullScreen);
}

void QtWindowManager::setFullScreen(bool fullScreen)
{
    if (fullScreen)
        setState(Qt::WindowFullScreen, {});
    else
        setState({}, Qt::WindowFullScreen);
}

bool QtWindowManager::isMaximized() const
{
    return window().windowState().testFlag(Qt::WindowMaximized);
}

void QtWindowManager::unmaximize()
{
    setState({}, Qt::WindowMaximized);
}

bool QtWindowManager::isMinimized() const
{
    return window().windowState().testFlag(Qt::WindowMinimized);
}

void QtWindowManager::restore()
{
    setState({}, Qt::WindowMinimized);
}

void QtWindowManager::setSize(QSizeF size)
{
    window().resize(size.toSize());
}

void QtWindowManager::setMinimumSize(QSizeF size)
{
    window().setMinimumSize(size.toSize());
}

QRectF QtWindowManager::bounds() const
{
    const QWidget &widget = window();
    // pos() includes the window frame and size() does not. move() also takes the frame's position,
    // so the top left from here can be handed back to setPosition() unchanged.
    return QRectF(widget.pos(), widget.size());
}

void QtWindowManager::setPosition(QPointF position)
{
    window().move(position.toPoint());
}

void QtWindowManager::setBackgroundColor(QColor color)
{
    QWidget &widget = window();
    // Works on a copy of the present palette, so the other colours are kept.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void QtWindowManager::setTitle(const QString &title)
{
    window().setWindowTitle(title);
}

void QtWindowManager::show()
{
    QWidget &widget = window();
    // Showing alone would leave a minimized window minimized. Only that flag is removed, so a
    // window that was also maximized comes back maximized.
    if (widget.windowState().testFlag(Qt::WindowMinimized))
        restore();
    widget.show();
    widget.raise();
}

void QtWindowManager::focus()
{
    QWidget &widget = window();
    // Activation is a request that the window system may decline; the result is not checked.
    widget.activateWindow();
    widget.raise();
}

void QtWindowManager::setState(Qt::WindowStates add, Qt::WindowStates remove)
{
    QWidget &widget = window();
    // Removal comes before adding, so a flag named in both ends up set. With maximized and
    // minimized set, removing minimized leaves maximized.
    const Qt::WindowStates state = (widget.windowState() & ~remove) | add;
    if (state != widget.windowState())
        widget.setWindowState(state);
}

} // namespace zumbel::platform::desktop
