/*
 * Draws icons as text: the icon's name is written in the icon font, whose ligatures turn it into
 * one symbol. The font is registered on first use and its family name is kept in a single static
 * that the other functions read. If loading fails, paint() draws nothing and pixmap() stays
 * transparent.
 */
#include "platform/ui/kit_icons.h"

#include <QFontDatabase>
#include <QPainter>

namespace zumbel::platform::ui {

namespace {
// Handed out by reference so that ensureLoaded() can fill it; an empty string means that no font
// is loaded.
QString &loadedFamily()
{
    static QString family;
    return family;
}

void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, const QFont &font)
{
    if (name.isEmpty())
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}
} // namespace

bool KitIcons::ensureLoaded()
{
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed load is not repeated at each paint.
        tried = true;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/zumbel/fonts/MaterialIcons-Regular.ttf"));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                loadedFamily() = families.first();
        }
    }
    return !loadedFamily().isEmpty();
}

QString KitIcons::family()
{
    ensureLoaded();
    return loadedFamily();
}

QFont KitIcons::font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Keeps Qt from taking characters the icon font lacks out of other fonts.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void KitIcons::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    if (ensureLoaded())
        drawIcon(painter, rect, name, color, font(int(qMin(rect.width(), rect.height()))));
}

void KitIcons::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, const QFont &base)
{
    if (!ensureLoaded())
        return;
    QFont icon = base;
    // Replaces the whole family list of base, which could otherwise still name a text font. Weight
    // and other attributes of base remain.
    icon.setFamilies({family()});
    icon.setFamily(family());
    icon.setPixelSize(int(qMin(rect.width(), rect.height())));
    icon.setStyleStrategy(QFont::NoFontMerging);
    drawIcon(painter, rect, name, color, icon);
}

QPixmap KitIcons::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // The bitmap is sized in device pixels: size 24 at ratio 2 gives 48 x 48. With the ratio set
    // before the painter opens, drawing below still uses 24 x 24 coordinates.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), name, color);
    return pm;
}

QIcon KitIcons::icon(const QString &name, int size, const QColor &color)
{
    QIcon icon;
    // One pixmap for normal and one for double-density screens, so that QIcon need not scale up
    // the small one on the latter.
    icon.addPixmap(pixmap(name, size, color, 1.0));
    icon.addPixmap(pixmap(name, size, color, 2.0));
    return icon;
}

} // namespace zumbel::platform::ui
