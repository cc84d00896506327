/*
 * Keeps the selected and hovered destination for a bar whose subclasses supply the layout and
 * painting. A tap emits destinationSelected() without moving the selection; that takes a call to
 * setSelectedIndex(). Hover is tracked by hitTest() on mouse moves, and a change repaints the bar.
 */
#include "platform/ui/navigation_bar_base.h"

#include "platform/ui/kit_colors.h"

#include <QMouseEvent>
#include <QPainter>

namespace zumbel::platform::ui {

NavigationBarBase::NavigationBarBase(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void NavigationBarBase::setDestinations(const QList<NavigationDestination> &destinations)
{
    destinations_ = destinations;
    // Clamps the old selection to the new list before destinationsChanged() runs: index 4 with
    // three destinations becomes 2.
    setSelectedIndex(selected_);
    destinationsChanged();
}

void NavigationBarBase::setSelectedIndex(int index)
{
    const int before = selected_;
    // An empty list gives 0, so the index can be used on destinations_ just when the list has
    // entries.
    selected_ = qBound(0, index, qMax(0, int(destinations_.size()) - 1));
    update();
    if (selected_ != before)
        selectionMoved();
}

int NavigationBarBase::hitTest(const QPoint &pos) const
{
    if (!tapArea().contains(pos))
        return -1;
    for (int i = 0; i < destinations_.size(); ++i)
        if (destinationRect(i).contains(pos))
            return i;
    return -1;
}

// The index must be valid; the plain icon stands in where no selected one is set.
QString NavigationBarBase::iconOf(int index) const
{
    const auto &d = destinations_[index];
    return index == selected_ && !d.selectedIconName.isEmpty() ? d.selectedIconName : d.iconName;
}

void NavigationBarBase::paintHighlight(QPainter &p, const QRectF &pill, qreal radius, int index,
                                       const KitColors &c) const
{
    const bool selected = index == selected_;
    if (!selected && index != hovered_)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? withOpacity(c.brand, 0.85) : withOpacity(c.brand, 0.12));
    p.drawRoundedRect(pill, radius, radius);
}

QFont NavigationBarBase::labelFont(bool selected, int pixelSize) const
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(selected ? QFont::Bold : QFont::Medium);
    return f;
}

void NavigationBarBase::mouseReleaseEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i >= 0 && event->button() == Qt::LeftButton)
        emit destinationSelected(i);
}

void NavigationBarBase::mouseMoveEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i != hovered_) {
        hovered_ = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void NavigationBarBase::leaveEvent(QEvent *)
{
    hovered_ = -1;
    update();
}

} // namespace zumbel::platform::ui

#include "moc_navigation_bar_base.cpp"
