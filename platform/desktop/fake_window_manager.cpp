/*
 * Stands in for a real window by keeping its state in plain fields. Each operation first passes
 * through record(), which logs the call and may throw, and only then reads or changes a field. A
 * failed operation therefore appears in the log but leaves the state as it was. Queries are logged
 * as well, so tests that compare the whole log must expect them.
 */
#include "platform/desktop/fake_window_manager.h"

#include "platform/desktop/window_error.h"

namespace zumbel::platform::desktop {

namespace {

QString sizeText(QSizeF size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

void FakeWindowManager::record(const QString &operation, const QString &arguments) const
{
    // The space is added only when there are arguments, so setTitle with an empty title is logged
    // as plain "setTitle".
    calls_ << (arguments.isEmpty() ? operation : operation + QLatin1Char(' ') + arguments);
    // Only the operation's name is compared, so a failure cannot be limited to certain arguments.
    if (operation == failing_)
        throw WindowError(operation + QStringLiteral(" failed"));
}

void FakeWindowManager::ensureInitialized()
{
    record(QStringLiteral("ensureInitialized"));
}

QCoro::Task<void> FakeWindowManager::waitUntilReadyToShow()
{
    // Inside a coroutine a failure is kept in the returned task and reaches the caller when it
    // awaits, not at the call.
    record(QStringLiteral("waitUntilReadyToShow"));
    co_return;
}

void FakeWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    record(QStringLiteral("setTitleBarStyle"),
           QStringLiteral("%1 %2").arg(style == TitleBarStyle::Normal ? "normal" : "hidden",
                                       windowButtonsVisible ? "buttons" : "no-buttons"));
}

bool FakeWindowManager::isFullScreen() const
{
    record(QStringLiteral("isFullScreen"));
    return fullScreen;
}

void FakeWindowManager::setFullScreen(bool value)
{
    record(QStringLiteral("setFullScreen"), value ? QStringLiteral("true") : QStringLiteral("false"));
    fullScreen = value;
}

bool FakeWindowManager::isMaximized() const
{
    record(QStringLiteral("isMaximized"));
    return maximized;
}

void FakeWindowManager::unmaximize()
{
    record(QStringLiteral("unmaximize"));
    maximized = false;
}

bool FakeWindowManager::isMinimized() const
{
    record(QStringLiteral("isMinimized"));
    return minimized;
}

void FakeWindowManager::restore()
{
    record(QStringLiteral("restore"));
    minimized = false;
}

void FakeWindowManager::setSize(QSizeF size)
{
    record(QStringLiteral("setSize"), sizeText(size));
    windowBounds.setSize(size);
}

void FakeWindowManager::setMinimumSize(QSizeF size)
{
    record(QStringLiteral("setMinimumSize"), sizeText(size));
    minimumSize = size;
}

QRectF FakeWindowManager::bounds() const
{
    record(QStringLiteral("bounds"));
    return windowBounds;
}

void FakeWindowManager::setPosition(QPointF position)
{
    record(QStringLiteral("setPosition"), QStringLiteral("%1,%2").arg(position.x()).arg(position.y()));
    // Moves the rectangle and keeps its size; setting the left and top edges instead would stretch
    // it.
    windowBounds.moveTopLeft(position);
}

void FakeWindowManager::setBackgroundColor(QColor color)
{
    record(QStringLiteral("setBackgroundColor"), color.name(QColor::HexArgb));
    backgroundColor = color;
}

void FakeWindowManager::setTitle(const QString &value)
{
    record(QStringLiteral("setTitle"), value);
    title = value;
}

void FakeWindowManager::show()
{
    record(QStringLiteral("show"));
    // A shown window is no longer minimized, matching QtWindowManager::show(), which restores
    // first.
    minimized = false;
    visible = true;
}

void FakeWindowManager::focus()
{
    record(QStringLiteral("focus"));
    focused = true;
}

} // namespace zumbel::platform::desktop
