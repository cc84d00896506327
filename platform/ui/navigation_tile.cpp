/*
 * Paints a clickable row by hand: a card, then the symbol box from the left, then the title and
 * subtitle in whatever width the chevron and badge leave on the right. Setters such as
 * setSubtitle() store a value and ask for a repaint. Only the badge is a child widget, sized and
 * placed by resizeEvent(). paintEvent() and resizeEvent() each work out the space at the right
 * edge, so their paddings have to change together.
 */
#include "platform/ui/navigation_tile.h"

#include "platform/ui/badge.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"

#include <QPainter>

namespace zumbel::platform::ui {

namespace {
constexpr int kPad = 14;
constexpr int kIconBox = 40;
} // namespace

NavigationTile::NavigationTile(const QString &title, QWidget *parent) : QAbstractButton(parent), badge_(new Badge(this))
{
    setObjectName(QStringLiteral("navigationTile"));
    setTitle(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    badge_->hide();
}

void NavigationTile::setTitle(const QString &title)
{
    title_ = title;
    // title_ keeps the wording for title(), while paintEvent() draws text(), so both have to be
    // set here.
    setButtonText(this, title);
    update();
}

void NavigationTile::setSubtitle(const QString &subtitle)
{
    subtitle_ = subtitle;
    // The hint grows from 60 to 68 with a subtitle, and the fixed vertical policy makes a layout
    // follow it.
    updateGeometry();
    update();
}

void NavigationTile::setIconName(const QString &name, std::optional<QColor> accent)
{
    iconName_ = name;
    accent_ = accent;
    update();
}

void NavigationTile::setBadgeCount(int count)
{
    badge_->setCount(count);
    // A new count can change the badge's size hint, so it is sized and placed again. The null
    // event is allowed because resizeEvent() checks for it.
    resizeEvent(nullptr);
}

void NavigationTile::setChevronVisible(bool visible)
{
    chevron_ = visible;
    update();
}

QSize NavigationTile::sizeHint() const
{
    return {240, subtitle_.isEmpty() ? 60 : 68};
}

void NavigationTile::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(hovered_ ? (c.dark ? c.card.lighter(115) : c.card.darker(102)) : c.card);
    // Half a pixel in, so the 1 pixel border falls inside the widget instead of being cut at its
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    int x = kPad;
    if (!iconName_.isEmpty()) {
        const QColor accent = accent_.value_or(c.brand);
        const QRectF box(x, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.15));
        p.drawRoundedRect(box, 12, 12);
        KitIcons::paint(p, box.adjusted(9, 9, -9, -9), iconName_, accent);
        x += kIconBox + 12;
    }
    // 28 is the 22 pixel chevron and a gap of 6. A tile 240 wide with symbol and chevron but no
    // badge has its text from 66 to 198, 132 pixels.
    const int right = width() - kPad - (chevron_ ? 28 : 0) - (badge_->isVisible() ? badge_->width() + 8 : 0);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    QFont subFont = font();
    subFont.setPixelSize(12);
    subFont.setWeight(QFont::Medium);
    const QFontMetrics tf(titleFont);
    const QFontMetrics sf(subFont);
    p.setFont(titleFont);
    p.setPen(c.textPrimary);
    if (subtitle_.isEmpty()) {
        // Eliding gets the same mnemonic flag as drawing, so that a marker that is not drawn is
        // not measured as text.
        p.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
                   tf.elidedText(text(), Qt::ElideRight, right - x, Qt::TextShowMnemonic));
    } else {
        const int total = tf.height() + 2 + sf.height();
        const int top = (height() - total) / 2;
        p.drawText(QRect(x, top, right - x, tf.height()), Qt::AlignLeft | Qt::TextShowMnemonic,
                   tf.elidedText(text(), Qt::ElideRight, right - x, Qt::TextShowMnemonic));
        p.setFont(subFont);
        p.setPen(c.textSecondary);
        p.drawText(QRect(x, top + tf.height() + 2, right - x, sf.height()), Qt::AlignLeft,
                   sf.elidedText(subtitle_, Qt::ElideRight, right - x));
    }
    if (chevron_)
        KitIcons::paint(p, QRectF(width() - kPad - 22, (height() - 22) / 2.0, 22, 22), QStringLiteral("chevron_right"),
                        c.textHint);
}

void NavigationTile::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavigationTile::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavigationTile::resizeEvent(QResizeEvent *event)
{
    if (event)
        QAbstractButton::resizeEvent(event);
    badge_->resize(badge_->sizeHint());
    badge_->move(width() - kPad - (chevron_ ? 28 : 0) - badge_->width(), (height() - badge_->height()) / 2);
}

} // namespace zumbel::platform::ui

#include "moc_navigation_tile.cpp"
