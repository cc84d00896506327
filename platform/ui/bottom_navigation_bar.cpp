#include "platform/ui/bottom_navigation_bar.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace zumbel::platform::ui {

BottomNavigationBar::BottomNavigationBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomNavigationBar"));
    setMouseTracking(true);
    setFixedHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BottomNavigationBar::setDestinations(const QList<NavigationDestination> &destinations)
{
    destinations_ = destinations;
    selected_ = qBound(0, selected_, qMax(0, int(destinations_.size()) - 1));
    update();
}

void BottomNavigationBar::setSelectedIndex(int index)
{
    selected_ = qBound(0, index, qMax(0, int(destinations_.size()) - 1));
    update();
}

QRect BottomNavigationBar::destinationRect(int index) const
{
    if (destinations_.isEmpty())
        return {};
    const int n = int(destinations_.size());
    const int x0 = index * width() / n;
    const int x1 = (index + 1) * width() / n;
    return QRect(x0, 0, x1 - x0, height());
}

int BottomNavigationBar::hitTest(const QPoint &pos) const
{
    for (int i = 0; i < destinations_.size(); ++i)
        if (destinationRect(i).contains(pos))
            return i;
    return -1;
}

void BottomNavigationBar::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.navBackground);
    p.fillRect(QRect(0, 0, width(), 1), c.border);
    QFont selectedFont = font();
    selectedFont.setPixelSize(11);
    selectedFont.setWeight(QFont::Bold);
    QFont otherFont = selectedFont;
    otherFont.setWeight(QFont::Medium);
    for (int i = 0; i < destinations_.size(); ++i) {
        const auto &d = destinations_[i];
        const bool selected = i == selected_;
        const QRect r = destinationRect(i);
        const QRectF pill(r.center().x() + 0.5 - 32, 10, 64, 32);
        if (selected || i == hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? withOpacity(c.brand, 0.85) : withOpacity(c.brand, 0.12));
            p.drawRoundedRect(pill, 16, 16);
        }
        const QString icon = selected && !d.selectedIconName.isEmpty() ? d.selectedIconName : d.iconName;
        KitIcons::paint(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), icon,
                        selected ? c.onBrand : c.textHint);
        p.setFont(selected ? selectedFont : otherFont);
        p.setPen(selected ? c.navSelectedLabel : c.textHint);
        const QFontMetrics fm(p.font());
        p.drawText(QRect(r.left() + 2, int(pill.bottom()) + 4, r.width() - 4, fm.height()), Qt::AlignHCenter,
                   fm.elidedText(d.label, Qt::ElideRight, r.width() - 4));
    }
}

void BottomNavigationBar::mouseReleaseEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i >= 0 && event->button() == Qt::LeftButton)
        emit destinationSelected(i);
}

void BottomNavigationBar::mouseMoveEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i != hovered_) {
        hovered_ = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void BottomNavigationBar::leaveEvent(QEvent *)
{
    hovered_ = -1;
    update();
}

} // namespace zumbel::platform::ui
