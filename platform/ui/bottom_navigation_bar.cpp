/*
 * Lays out and paints destinations as equal columns across the full width, each with a symbol
 * above its label. destinationRect is the one source of column geometry here, and paintEvent draws
 * from it; the destinations, selection and highlight come from the base class.
 */
#include "platform/ui/bottom_navigation_bar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QPainter>

namespace zumbel::platform::ui {

BottomNavigationBar::BottomNavigationBar(QWidget *parent) : NavigationBarBase(parent)
{
    setObjectName(QStringLiteral("bottomNavigationBar"));
    setFixedHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRect BottomNavigationBar::destinationRect(int index) const
{
    const int n = int(destinations().size());
    // Also avoids dividing by zero below.
    if (n == 0)
        return {};
    // Both edges are computed from the full width, so rounding leaves no gaps: 400 across three
    // columns gives widths 133, 133 and 134.
    const int x0 = index * width() / n;
    const int x1 = (index + 1) * width() / n;
    return QRect(x0, 0, x1 - x0, height());
}

void BottomNavigationBar::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.navBackground);
    p.fillRect(QRect(0, 0, width(), 1), c.border);
    const auto all = destinations();
    for (int i = 0; i < all.size(); ++i) {
        const bool selected = i == selectedIndex();
        const QRect r = destinationRect(i);
        // QRect::center() names a whole pixel, and 0.5 moves to its middle. The pill must stay
        // below the symbol, so it is painted first.
        const QRectF pill(r.center().x() + 0.5 - 32, 10, 64, 32);
        paintHighlight(p, pill, 16, i, c);
        KitIcons::paint(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), iconOf(i),
                        selected ? c.onBrand : c.textHint);
        p.setFont(labelFont(selected, 11));
        p.setPen(selected ? c.navSelectedLabel : c.textHint);
        // Measured after the font is set, because the selected label may use another font and
        // elide at a different point.
        const QFontMetrics fm(p.font());
        p.drawText(QRect(r.left() + 2, int(pill.bottom()) + 4, r.width() - 4, fm.height()), Qt::AlignHCenter,
                   fm.elidedText(all[i].label, Qt::ElideRight, r.width() - 4));
    }
}

} // namespace zumbel::platform::ui

#include "moc_bottom_navigation_bar.cpp"
