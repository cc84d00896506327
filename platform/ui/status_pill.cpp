#include "platform/ui/status_pill.h"

#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zumbel::platform::ui {

namespace {
constexpr int kPadH = 10;
constexpr int kIcon = 14;
} // namespace

StatusPill::StatusPill(const QString &text, const QColor &color, QWidget *parent)
    : TextLabel(text, parent), color_(color)
{
    setObjectName(QStringLiteral("statusPill"));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setColor(const QColor &color)
{
    color_ = color;
    update();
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
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text()) + kPadH * 2;
    if (!iconName_.isEmpty())
        w += kIcon + 4;
    return {w, fm.height() + 8};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const bool dark = KitColors::of(this).dark;
    p.fillPath(path, solid_ ? color_ : withOpacity(color_, dark ? 0.22 : 0.15));
    // On the tint the colour itself is the text; a little darker in light mode for contrast.
    const QColor text = solid_ ? solidText_ : dark ? color_.lighter(115) : color_.darker(135);
    int x = kPadH;
    if (!iconName_.isEmpty()) {
        KitIcons::paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), iconName_, text);
        x += kIcon + 4;
    }
    p.setPen(text);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
}

} // namespace zumbel::platform::ui

#include "moc_status_pill.cpp"
