#include "platform/ui/navigation_rail.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QPainter>

namespace zumbel::platform::ui {

namespace {
constexpr int kCompactWidth = 72;
constexpr int kExtendedWidth = 200;
constexpr int kItemCompact = 64;
constexpr int kItemExtended = 52;
constexpr int kHeaderPad = 16;
} // namespace

NavigationRail::NavigationRail(QWidget *parent) : NavigationBarBase(parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setFixedWidth(kCompactWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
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
    return {width(), headerHeight() + int(destinations().size()) * 68};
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

    const int labelSize = extended_ ? 14 : 11;
    const auto all = destinations();
    for (int i = 0; i < all.size(); ++i) {
        const bool selected = i == selectedIndex();
        const QRect r = destinationRect(i);
        const QString icon = iconOf(i);
        const QColor iconColor = selected ? c.onBrand : c.textHint;
        p.setFont(labelFont(selected, labelSize));
        if (extended_) {
            const QRectF pill(12, r.top() + 6, width() - 24, r.height() - 12);
            paintHighlight(p, pill, pill.height() / 2, i, c);
            KitIcons::paint(p, QRectF(28, r.center().y() - 11.5, 24, 24), icon, iconColor);
            p.setPen(selected ? c.onBrand : c.textSecondary);
            p.drawText(QRect(64, r.top(), width() - 76, r.height()), Qt::AlignVCenter | Qt::AlignLeft, all[i].label);
        } else {
            const QRectF pill((width() - 56) / 2.0, r.top() + 4, 56, 32);
            paintHighlight(p, pill, 16, i, c);
            KitIcons::paint(p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), icon, iconColor);
            p.setPen(selected ? c.navSelectedLabel : c.textHint);
            const QFontMetrics fm(p.font());
            p.drawText(QRect(2, int(pill.bottom()) + 4, width() - 4, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(all[i].label, Qt::ElideRight, width() - 4));
        }
    }
}

} // namespace zumbel::platform::ui

#include "moc_navigation_rail.cpp"
