#include "platform/ui/navigation_rail.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace zumbel::platform::ui {

namespace {
constexpr int kCompactWidth = 72;
constexpr int kExtendedWidth = 200;
constexpr int kItemCompact = 64;
constexpr int kItemExtended = 52;
constexpr int kHeaderPad = 16;
} // namespace

NavigationRail::NavigationRail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setMouseTracking(true);
    setFixedWidth(kCompactWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void NavigationRail::setDestinations(const QList<NavigationDestination> &destinations)
{
    destinations_ = destinations;
    selected_ = qBound(0, selected_, qMax(0, int(destinations_.size()) - 1));
    update();
}

void NavigationRail::setSelectedIndex(int index)
{
    selected_ = qBound(0, index, qMax(0, int(destinations_.size()) - 1));
    update();
}

void NavigationRail::setExtended(bool extended)
{
    extended_ = extended;
    setFixedWidth(extended_ ? kExtendedWidth : kCompactWidth);
    if (header_)
        header_->setGeometry(0, 0, width(), headerHeight());
    update();
}

void NavigationRail::setHeader(QWidget *header)
{
    delete header_;
    header_ = header;
    if (header_) {
        header_->setParent(this);
        header_->setGeometry(0, 0, width(), headerHeight());
        header_->show();
    }
    update();
}

int NavigationRail::headerHeight() const
{
    return header_ ? header_->sizeHint().height() + 2 * kHeaderPad : kHeaderPad;
}

QRect NavigationRail::destinationRect(int index) const
{
    const int h = extended_ ? kItemExtended : kItemCompact;
    return QRect(0, headerHeight() + index * (h + 4), width(), h);
}

QSize NavigationRail::sizeHint() const
{
    return {width(), headerHeight() + int(destinations_.size()) * 68};
}

int NavigationRail::hitTest(const QPoint &pos) const
{
    for (int i = 0; i < destinations_.size(); ++i)
        if (destinationRect(i).contains(pos))
            return i;
    return -1;
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.navBackground);
    p.fillRect(QRect(width() - 1, 0, 1, height()), c.border);
    if (header_)
        header_->setGeometry(0, 0, width(), headerHeight());

    QFont selectedFont = font();
    selectedFont.setPixelSize(11);
    selectedFont.setWeight(QFont::Bold);
    QFont otherFont = selectedFont;
    otherFont.setWeight(QFont::Medium);
    if (extended_) {
        selectedFont.setPixelSize(14);
        otherFont.setPixelSize(14);
    }
    for (int i = 0; i < destinations_.size(); ++i) {
        const auto &d = destinations_[i];
        const bool selected = i == selected_;
        const QRect r = destinationRect(i);
        const QString icon = selected && !d.selectedIconName.isEmpty() ? d.selectedIconName : d.iconName;
        const QColor iconColor = selected ? c.onBrand : c.textHint;
        const QColor labelColor = selected ? c.navSelectedLabel : c.textHint;
        if (extended_) {
            const QRectF pill(12, r.top() + 6, width() - 24, r.height() - 12);
            if (selected || i == hovered_) {
                p.setPen(Qt::NoPen);
                p.setBrush(selected ? withOpacity(c.brand, 0.85) : withOpacity(c.brand, 0.12));
                p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            }
            KitIcons::paint(p, QRectF(28, r.center().y() - 11.5, 24, 24), icon, iconColor);
            p.setFont(selected ? selectedFont : otherFont);
            p.setPen(selected ? c.onBrand : c.textSecondary);
            p.drawText(QRect(64, r.top(), width() - 76, r.height()), Qt::AlignVCenter | Qt::AlignLeft, d.label);
        } else {
            const QRectF pill((width() - 56) / 2.0, r.top() + 4, 56, 32);
            if (selected || i == hovered_) {
                p.setPen(Qt::NoPen);
                p.setBrush(selected ? withOpacity(c.brand, 0.85) : withOpacity(c.brand, 0.12));
                p.drawRoundedRect(pill, 16, 16);
            }
            KitIcons::paint(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), icon, iconColor);
            p.setFont(selected ? selectedFont : otherFont);
            p.setPen(labelColor);
            const QFontMetrics fm(p.font());
            p.drawText(QRect(2, int(pill.bottom()) + 4, width() - 4, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(d.label, Qt::ElideRight, width() - 4));
        }
    }
}

void NavigationRail::mouseReleaseEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i >= 0 && event->button() == Qt::LeftButton)
        emit destinationSelected(i);
}

void NavigationRail::mouseMoveEvent(QMouseEvent *event)
{
    const int i = hitTest(event->position().toPoint());
    if (i != hovered_) {
        hovered_ = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void NavigationRail::leaveEvent(QEvent *)
{
    hovered_ = -1;
    update();
}

} // namespace zumbel::platform::ui
