/*
 * Reads Qt's screens and cursor afresh on each call. Both display queries copy through
 * fromScreen(), so a DisplayInfo already handed out does not follow later screen changes.
 */
#include "platform/desktop/qt_display_source.h"

#include "platform/desktop/window_error.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace zumbel::platform::desktop {

DisplayInfo QtDisplaySource::primaryDisplay() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw WindowError(QStringLiteral("No primary display"));
    return fromScreen(*screen);
}

std::vector<DisplayInfo> QtDisplaySource::displays() const
{
    std::vector<DisplayInfo> result;
    // With no screens the result is an empty list; only primaryDisplay() treats that as an error.
    for (const QScreen *screen : QGuiApplication::screens())
        result.push_back(fromScreen(*screen));
    return result;
}

QPointF QtDisplaySource::cursorPosition() const
{
    return QCursor::pos();
}

DisplayInfo QtDisplaySource::fromScreen(const QScreen &screen)
{
    DisplayInfo display;
    display.name = screen.name();
    display.size = screen.geometry().size();
    const QRect available = screen.availableGeometry();
    // Position and size are set together or not at all, so an unknown area cannot be mistaken for
    // an empty one.
    if (available.isValid()) {
        display.visiblePosition = QPointF(available.topLeft());
        display.visibleSize = QSizeF(available.size());
    }
    display.scaleFactor = screen.devicePixelRatio();
    return display;
}

} // namespace zumbel::platform::desktop
