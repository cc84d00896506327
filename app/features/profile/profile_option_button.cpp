/*
 * Paints one selectable option and animates the change between its idle and its selected look.
 * setSelected() turns the new state into a run of progress_ between 0 and 1, and each step asks
 * for a repaint. paintEvent() derives border, fill, text colour and font weight from progress_, so
 * they change together.
 */
#include "app/features/profile/profile_option_button.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_fonts.h"

#include <QPainter>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

ProfileOptionButton::ProfileOptionButton(const QString &name, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_.setDuration(kTransitionMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toReal();
        update();
    });
}

void ProfileOptionButton::setIconName(const QString &name)
{
    // Each of the two symbol setters clears what the other one set, so the later call decides what
    // is drawn.
    iconName_ = name;
    emoji_.clear();
    update();
}

void ProfileOptionButton::setEmoji(const QString &emoji)
{
    emoji_ = emoji;
    iconName_.clear();
    update();
}

void ProfileOptionButton::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    // Stopped before progress_ is set directly below, as a run still going would overwrite it.
    animation_.stop();
    // Not yet shown: no transition to watch.
    if (!isVisible()) {
        progress_ = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from where the last run got to: deselected at 0.4, the button blends from 0.4 to 0
    // without a jump. Both ends are doubles because QVariantAnimation interpolates between values
    // of one type.
    animation_.setStartValue(progress_);
    animation_.setEndValue(selected ? 1.0 : 0.0);
    animation_.start();
}

QSize ProfileOptionButton::sizeHint() const
{
    return {88, 72};
}

void ProfileOptionButton::paintEvent(QPaintEvent *)
{
    const KitColors kit = KitColors::of(this);
    const QColor brand = kit.brand;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const qreal border = 1 + progress_; // 1 idle, 2 selected
    // A pen is centred on its path, so the box shrinks by half the border, 0.5 idle and 1
    // selected, which keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // In dark the surface is the card's own colour: the field fill sets the options apart.
    const QColor idleFill = kit.dark ? kit.inputFill : kit.surface;
    const QColor selectedFill = lerpColor(idleFill, brand, kit.dark ? 0.22 : 0.18);
    p.setBrush(lerpColor(idleFill, selectedFill, progress_));
    p.setPen(QPen(lerpColor(kit.border, brand, progress_), border));
    p.drawRoundedRect(box, 14, 14);

    const QColor foreground = lerpColor(kit.textSecondary, kit.dark ? brand : QColor(0x4E, 0x7D, 0x4D), progress_);
    const QRectF symbol(0, 12, width(), 26);
    if (!emoji_.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(20);
        p.setFont(font);
        p.setPen(kit.textPrimary);
        p.drawText(symbol, Qt::AlignCenter, emoji_);
    } else if (!iconName_.isEmpty()) {
        KitIcons::paint(p, QRectF((width() - 24) / 2.0, 13, 24, 24), iconName_, foreground);
    }
    // The weight is not blended like the colours but switches once, past the midpoint.
    p.setFont(ZumbelFonts::font(12, progress_ > 0.5 ? 700 : 600));
    p.setPen(foreground);
    p.drawText(QRectF(4, 44, width() - 8, 18), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace zumbel

#include "moc_profile_option_button.cpp"
