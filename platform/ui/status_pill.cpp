/*
 * Measures and draws pills, either as a widget or for another widget through the static sizeFor
 * and paint. Both ways end in paintPill with a fill and a text colour; they differ in where those
 * colours come from. sizeFor and paintPill count on the same paddings, so a change in one needs
 * the same change in the other, and both need the same font.
 */
#include "platform/ui/status_pill.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/repeated_text.h"

#include <QPainter>
#include <QPainterPath>

namespace zumbel::platform::ui {

namespace {
constexpr int kPadH = 10;
constexpr int kIcon = 14;

// The icon takes what its font leaves unset (the weight) from the pill's font,
// as on the pill's own widget, whatever widget paints it.
void paintPill(QPainter &p, const QRect &rect, const QFont &font, const QString &label, const QString &iconName,
               const QColor &fill, const QColor &text)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    p.fillPath(path, fill);
    int x = kPadH;
    if (!iconName.isEmpty()) {
        KitIcons::paint(p, QRectF(rect.x() + x, rect.y() + (rect.height() - kIcon) / 2.0, kIcon, kIcon), iconName, text,
                        font);
        // With an icon the text starts at 10 + 14 + 4 = 28. sizeFor adds the same amounts: a text
        // 40 wide gets a pill of 78, which leaves 50 here, the text and 10 of padding on the
        // right.
        x += kIcon + 4;
    }
    p.setPen(text);
    p.setFont(font);
    p.drawText(QRect(rect.x() + x, rect.y(), rect.width() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.restore();
}

} // namespace

StatusPill::StatusPill(const QString &text, const QColor &color, QWidget *parent)
    : TextLabel(text, parent), color_(color)
{
    setObjectName(QStringLiteral("statusPill"));
    setFont(pillFont(font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setColor(const QColor &color)
{
    color_ = color;
    // The ink was worked out for the old colour, so setInk has to come after setColor.
    ink_.reset();
    update();
}

void StatusPill::setInk(const Ink &ink)
{
    ink_ = ink;
    update();
}

StatusPill::Ink StatusPill::inkOver(const QColor &color, const QColor &under, bool dark)
{
    Ink ink;
    // The fill comes first because the text is fitted to this mixed colour, not to the bare tint.
    ink.fill = over(tintOf(color, dark), under);
    ink.text = inkOn(textOf(color, dark), ink.fill);
    return ink;
}

void StatusPill::setSolid(bool solid, const QColor &textColor)
{
    solid_ = solid;
    solidText_ = textColor;
    update();
}

void StatusPill::setIconName(const QString &name)
{
    iconName_ = name;
    // The icon adds 18 to the width of the size hint, and with the Fixed policy the layout has to
    // be told.
    updateGeometry();
    update();
}

QColor StatusPill::tintOf(const QColor &color, bool dark)
{
    return withOpacity(color, dark ? 0.22 : 0.15);
}

// The factors are percentages on the HSV value: 200 becomes 230 in dark mode and about 148 in
// light mode.
QColor StatusPill::textOf(const QColor &color, bool dark)
{
    // On the tint the colour itself is the text; a little darker in light mode for contrast.
    return dark ? color.lighter(115) : color.darker(135);
}

QFont StatusPill::pillFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

QSize StatusPill::sizeFor(const QFont &font, const QString &text, bool withIcon)
{
    // A list of pills shows a handful of statuses.
    int w = repeatedTextWidth(font, text) + kPadH * 2;
    if (withIcon)
        w += kIcon + 4;
    return {w, QFontMetrics(font).height() + 8};
}

void StatusPill::paint(QPainter &p, const QRect &rect, const QFont &font, const QString &text, const QString &iconName,
                       const QColor &color, bool dark)
{
    paintPill(p, rect, font, text, iconName, tintOf(color, dark), textOf(color, dark));
}

QSize StatusPill::sizeHint() const
{
    return sizeFor(font(), text(), !iconName_.isEmpty());
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = KitColors::of(this).dark;
    // Solid wins over an ink, and an ink over the plain tint; an ink set while solid shows once
    // solid is turned off.
    if (solid_)
        paintPill(p, rect(), font(), text(), iconName_, color_, solidText_);
    else if (ink_)
        paintPill(p, rect(), font(), text(), iconName_, ink_->fill, ink_->text);
    else
        paintPill(p, rect(), font(), text(), iconName_, tintOf(color_, dark), textOf(color_, dark));
}

} // namespace zumbel::platform::ui

#include "moc_status_pill.cpp"
