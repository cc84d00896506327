/*
 * Paints a short text on a rounded fill and sizes itself to that text. setCount turns a number
 * into text and hands it to setText, which also decides visibility: empty text hides the badge.
 */
#include "platform/ui/badge.h"

#include <QPainter>

namespace zumbel::platform::ui {

Badge::Badge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("badge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Badge::setText(const QString &text)
{
    text_ = text;
    setVisible(!text.isEmpty());
    updateGeometry();
    update();
}

void Badge::setCount(int count)
{
    setText(count <= 0 ? QString() : count > 99 ? QStringLiteral("99+") : QString::number(count));
}

void Badge::setColors(const QColor &fill, const QColor &text)
{
    fill_ = fill;
    textColor_ = text;
    update();
}

// Shared by sizeHint and paintEvent, so the measured width matches the painted text.
QFont Badge::badgeFont() const
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    return f;
}

QSize Badge::sizeHint() const
{
    const QFontMetrics fm(badgeFont());
    const int h = 18;
    // The width never drops below the height, so one digit gives a circle; text 20 wide gives a
    // capsule of 30 by 18.
    return {qMax(h, fm.horizontalAdvance(text_) + 10), h};
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(textColor_);
    p.setFont(badgeFont());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace zumbel::platform::ui

#include "moc_badge.cpp"
