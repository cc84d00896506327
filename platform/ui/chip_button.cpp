/*
 * Paints a checkable pill with one optional leading symbol and a label. sizeHint and paintEvent
 * share the constants, labelFont and the rule for the leading symbol, so a change to one must be
 * made in the other or the label no longer fits. Setters that affect the width also call
 * updateGeometry to have the layout ask again.
 */
#include "platform/ui/chip_button.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"

#include <QPainter>
#include <QPainterPath>

namespace zumbel::platform::ui {

namespace {
constexpr int kPadH = 12;
constexpr int kPadV = 6;
constexpr int kIcon = 18;
constexpr int kGap = 6;
} // namespace

ChipButton::ChipButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setButtonText(this, label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The check mark takes room when selected.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void ChipButton::setIconName(const QString &name)
{
    iconName_ = name;
    updateGeometry();
    update();
}

void ChipButton::setShowCheckmark(bool show)
{
    showCheckmark_ = show;
    updateGeometry();
    update();
}

// An empty optional falls back to the theme's colour for that part. A disabled chip ignores the
// text override.
void ChipButton::setSelectedColors(std::optional<QColor> fill, std::optional<QColor> text)
{
    selectedFill_ = fill;
    selectedText_ = text;
    update();
}

QFont ChipButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    // Measured with the same mnemonic flag as the painting, so an escaped "&&" counts as the
    // single "&" that is drawn.
    int w = kPadH * 2 + fm.size(Qt::TextShowMnemonic, text()).width();
    const bool leading = !iconName_.isEmpty() || (showCheckmark_ && isChecked());
    if (leading)
        w += kIcon + kGap;
    // The extra 8 is the 4 above and 4 below the pill that paintEvent leaves free. With a font
    // height of 15 the chip is 38 high and the pill 30.
    return {w, qMax(fm.height(), kIcon) + kPadV * 2 + 8};
}

void ChipButton::paintEvent(QPaintEvent *)
{
    const KitColors c = KitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    QColor fill = selected ? selectedFill_.value_or(c.chipSelected) : c.chipFill;
    if (hovered_ && isEnabled())
        fill = fill.darker(c.dark ? 80 : 104);
    const QColor text = !isEnabled() ? c.textHint : selected ? selectedText_.value_or(c.textPrimary) : c.textPrimary;
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0, 4, 0, -4);
    // A pill 30 high gets radius 15 and fully round ends; above 40 the radius stays at 20.
    path.addRoundedRect(box, qMin(20.0, box.height() / 2), qMin(20.0, box.height() / 2));
    p.fillPath(path, fill);
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 1.5));
        p.drawPath(path);
    }
    int x = kPadH;
    // The check mark takes the place of the chip's own symbol, so a chip with a symbol keeps its
    // width when selected.
    const QString leading = (showCheckmark_ && selected) ? QStringLiteral("check") : iconName_;
    if (!leading.isEmpty()) {
        KitIcons::paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), leading, text);
        // With a symbol the label starts at 12 + 18 + 6 = 36, otherwise at 12.
        x += kIcon + kGap;
    }
    p.setFont(labelFont());
    p.setPen(text);
    p.drawText(QRect(x, 0, width() - x - kPadH + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
               this->text());
}

void ChipButton::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace zumbel::platform::ui

#include "moc_chip_button.cpp"
