/*
 * Paints the home page's cards and small marks directly, without child labels.
 * paintDashboardCard() draws the shared background, and StatCard paints its icon, badge, value and
 * label over it. Colours come from the theme at each paint, so nothing is cached between paints
 * except the figure that setFigure() stores.
 */
#include "app/features/dashboard/stat_card.h"

#include "app/core/widgets/theme_colors.h"
#include "platform/ui/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zumbel {

// Leaves its border pen set on the painter. drawPath() also fills with the painter's current
// brush, so call this before setting one, or the surface colour is painted over.
void paintDashboardCard(QPainter &painter, const QWidget *widget, const QRectF &rect, std::optional<QColor> border)
{
    const ZumbelAdaptiveColors colors = themeColors(widget);
    QPainterPath path;
    // The half-pixel inset centres the 1 px line inside the edge: on a 100 px wide card the path
    // runs from 0.5 to 99.5 and the line covers whole pixels.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, colors.surface);
    painter.setPen(QPen(border.value_or(colors.border), 1));
    painter.drawPath(path);
}

ThemedMark::ThemedMark(const QString &icon, int size, Tone tone, QWidget *parent)
    : QWidget(parent), icon_(icon), tone_(tone)
{
    setFixedSize(size, size);
}

void ThemedMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZumbelAdaptiveColors colors = themeColors(this);
    const QColor color = tone_ == Tone::Hint ? colors.textHint : colors.sheetHandle;
    if (icon_.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    } else {
        platform::ui::KitIcons::paint(p, QRectF(rect()), icon_, color);
    }
}

StatCard::StatCard(const QString &objectName, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(objectName);
    setMinimumHeight(128);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// tappable changes only the cursor and what isTappable() reports; the button stays enabled and
// emits clicked either way.
void StatCard::setFigure(const QString &icon, const QString &label, const QString &value, const QColor &color,
                         const QString &badge, bool tappable)
{
    icon_ = icon;
    label_ = label;
    value_ = value;
    color_ = color;
    badge_ = badge;
    tappable_ = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The figure is only painted, so this gives assistive technology both parts, such as "Children
    // 42".
    setAccessibleName(label + QLatin1Char(' ') + value);
    update();
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ZumbelAdaptiveColors colors = themeColors(this);
    const QRectF r = rect();
    paintDashboardCard(p, this, r);

    // The icon on a tinted square.
    const QRectF iconBox(16, 16, 36, 36);
    QColor tint = color_;
    tint.setAlphaF(0.22f);
    // Clears the card's border pen, which would otherwise outline the tinted square.
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(iconBox, 10, 10);
    platform::ui::KitIcons::paint(p, iconBox.adjusted(7, 7, -7, -7), icon_, color_.darker(130));

    if (!badge_.isEmpty()) {
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setBold(true);
        p.setFont(badgeFont);
        // Adds 7 px on each side of the text. On a 150 px card, a 30 px text gives a badge 44 px
        // wide, from x = 94 to 138.
        const qreal w = QFontMetricsF(badgeFont).horizontalAdvance(badge_) + 14;
        const QRectF badgeBox(r.right() - 12 - w, 18, w, 20);
        p.setBrush(color_);
        p.drawRoundedRect(badgeBox, 10, 10);
        p.setPen(Qt::white);
        p.drawText(badgeBox, Qt::AlignCenter, badge_);
    }

    QFont valueFont = font();
    valueFont.setPixelSize(26);
    valueFont.setWeight(QFont::ExtraBold);
    p.setFont(valueFont);
    p.setPen(colors.textPrimary);
    // The vertical positions are fixed: value from 60 to 94, label from 94 to 114. The minimum
    // height of 128 leaves 14 px below them.
    const QRectF valueBox(16, 60, r.width() - 32, 34);
    p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(valueFont).elidedText(value_, Qt::ElideRight, valueBox.width()));

    QFont labelFont = font();
    labelFont.setPixelSize(13);
    p.setFont(labelFont);
    p.setPen(colors.textSecondary);
    const QRectF labelBox(16, 94, r.width() - 32, 20);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(labelFont).elidedText(label_, Qt::ElideRight, labelBox.width()));
}

} // namespace zumbel

#include "moc_stat_card.cpp"
