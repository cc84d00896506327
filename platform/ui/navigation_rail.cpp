/*
 * Draws a vertical list of destinations under an optional header and scrolls it when it is taller
 * than the rail. layOut() works out how much does not fit and gives that to the scroll bar as its
 * range. The bar's value is then the one record of the scroll position, which destinationRect()
 * subtracts and painting follows. A change of header, mode, destinations or height must run
 * layOut() before anything scrolls, because the bar clamps to its current range.
 */
#include "platform/ui/navigation_rail.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace zumbel::platform::ui {

namespace {
constexpr int kCompactWidth = 72;
constexpr int kExtendedWidth = 200;
constexpr int kItemCompact = 64;
constexpr int kItemExtended = 52;
constexpr int kItemGap = 4;
constexpr int kHeaderPad = 16;
constexpr int kBottomPad = 8;
constexpr int kScrollBarWidth = 8;
} // namespace

NavigationRail::NavigationRail(QWidget *parent) : NavigationBarBase(parent), scroll_(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("navigationRail"));
    setFixedWidth(kCompactWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    scroll_->setObjectName(QStringLiteral("navigationRailScroll"));
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void NavigationRail::setExtended(bool extended)
{
    extended_ = extended;
    setFixedWidth(extended_ ? kExtendedWidth : kCompactWidth);
    // The item height changes with the mode (64 or 52), so the scroll range has to be worked out
    // again.
    layOut();
    update();
}

void NavigationRail::setHeader(QWidget *header)
{
    delete header_;
    header_ = header;
    if (header_) {
        header_->setParent(this);
        // setParent() hides a widget, so the header has to be shown again.
        header_->show();
    }
    layOut();
    update();
}

int NavigationRail::headerHeight() const
{
    return header_ ? header_->sizeHint().height() + 2 * kHeaderPad : kHeaderPad;
}

int NavigationRail::itemHeight() const
{
    return extended_ ? kItemExtended : kItemCompact;
}

int NavigationRail::itemWidth() const
{
    // isVisibleTo() asks whether the bar would show along with the rail, so the width is right
    // even before the rail itself is on screen.
    return width() - (scroll_->isVisibleTo(this) ? kScrollBarWidth : 0);
}

QRect NavigationRail::tapArea() const
{
    return QRect(0, headerHeight(), itemWidth(), height() - headerHeight());
}

QRect NavigationRail::destinationRect(int index) const
{
    const int h = itemHeight();
    return QRect(0, headerHeight() + index * (h + kItemGap) - scroll_->value(), itemWidth(), h);
}

void NavigationRail::scrollToDestination(int index)
{
    if (index < 0 || index >= destinations().size())
        return;
    const QRect area = tapArea();
    const QRect item = destinationRect(index);
    // Scrolling down adds the bottom pad, so the last item keeps its 8 pixels of space; setValue()
    // holds the result within the range.
    if (item.top() < area.top())
        scroll_->setValue(scroll_->value() - (area.top() - item.top()));
    else if (item.bottom() > area.bottom())
        scroll_->setValue(scroll_->value() + (item.bottom() - area.bottom()) + kBottomPad);
}

QSize NavigationRail::sizeHint() const
{
    return {width(), headerHeight() + int(destinations().size()) * (itemHeight() + kItemGap) + kBottomPad};
}

void NavigationRail::layOut()
{
    const int top = headerHeight();
    if (header_)
        header_->setGeometry(0, 0, width(), top);
    const int shown = qMax(0, height() - top);
    // Five compact items need 5 * 68 + 8 = 348. A rail 300 high with no header shows 284, so 64
    // are hidden and the bar runs from 0 to 64.
    const int needed = int(destinations().size()) * (itemHeight() + kItemGap) + kBottomPad;
    const int hidden = qMax(0, needed - shown);
    // A smaller range also pulls back a value that is now too large, so no empty space stays below
    // the last item after the rail grows.
    scroll_->setRange(0, hidden);
    scroll_->setPageStep(shown);
    scroll_->setSingleStep(itemHeight() + kItemGap);
    scroll_->setGeometry(width() - kScrollBarWidth, top, kScrollBarWidth, shown);
    scroll_->setVisible(hidden > 0);
}

void NavigationRail::resizeEvent(QResizeEvent *event)
{
    NavigationBarBase::resizeEvent(event);
    layOut();
    // A lower height can push the selected item out of view. An index outside the list is ignored.
    scrollToDestination(selectedIndex());
}

void NavigationRail::wheelEvent(QWheelEvent *event)
{
    if (!scroll_->isVisibleTo(this)) {
        // Nothing to scroll: ignoring the event lets the parent have it.
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Touchpads may report exact pixels; otherwise one notch of 120 moves one item, 68 compact or
    // 56 extended.
    const int delta = pixels.y() != 0 ? pixels.y() : event->angleDelta().y() * scroll_->singleStep() / 120;
    scroll_->setValue(scroll_->value() - delta);
    event->accept();
}

void NavigationRail::destinationsChanged()
{
    layOut();
    scrollToDestination(selectedIndex());
    update();
}

void NavigationRail::selectionMoved()
{
    scrollToDestination(selectedIndex());
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.navBackground);
    p.fillRect(QRect(width() - 1, 0, 1, height()), c.border);
    const QRect area = tapArea();
    // Destinations turned up under the header are cut at its edge.
    if (scroll_->value() > 0)
        p.fillRect(QRect(0, area.top() - 1, width() - 1, 1), c.border);
    p.setClipRect(area);

    const int w = itemWidth();
    const int labelSize = extended_ ? 14 : 11;
    const auto all = destinations();
    for (int i = 0; i < all.size(); ++i) {
        const QRect r = destinationRect(i);
        if (!r.intersects(area))
            continue;
        const bool selected = i == selectedIndex();
        const QString icon = iconOf(i);
        const QColor iconColor = selected ? c.onBrand : c.textHint;
        p.setFont(labelFont(selected, labelSize));
        if (extended_) {
            const QRectF pill(12, r.top() + 6, w - 24, r.height() - 12);
            paintHighlight(p, pill, pill.height() / 2, i, c);
            KitIcons::paint(p, QRectF(28, r.center().y() - 11.5, 24, 24), icon, iconColor);
            p.setPen(selected ? c.onBrand : c.textSecondary);
            p.drawText(QRect(64, r.top(), w - 76, r.height()), Qt::AlignVCenter | Qt::AlignLeft, all[i].label);
        } else {
            // At the full width of 72 the pill starts at 8 and spans 56. The label begins 4 + 32 +
            // 4 = 40 below the item's top.
            const QRectF pill((w - 56) / 2.0, r.top() + 4, 56, 32);
            paintHighlight(p, pill, 16, i, c);
            KitIcons::paint(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), icon, iconColor);
            p.setPen(selected ? c.navSelectedLabel : c.textHint);
            const QFontMetrics fm(p.font());
            p.drawText(QRect(2, int(pill.bottom()) + 4, w - 4, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(all[i].label, Qt::ElideRight, w - 4));
        }
    }
}

} // namespace zumbel::platform::ui

#include "moc_navigation_rail.cpp"
