// Material symbols, drawn from the Material Icons font by ligature name
// ("add", "calendar_today", ...). The font is bundled into the program.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace zumbel::platform::ui {

class KitIcons {
public:
    // Registers the bundled font once; safe to call repeatedly.
    static bool ensureLoaded();
    static QString family();
    static QFont font(int pixelSize);
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name, int size, const QColor &color);
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
    // As painted on a widget with the font base: a painter takes what the icon
    // font leaves unset (the weight) from its widget's font.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                      const QFont &base);
};

} // namespace zumbel::platform::ui
