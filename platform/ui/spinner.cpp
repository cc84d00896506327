/*
 * Draws one arc whose angle and length both follow a looping animation from 0 to 1. Each step asks
 * for a repaint, and paintEvent works the arc out from the current value alone. The show and hide
 * events start and stop the loop.
 */
#include "platform/ui/spinner.h"

#include "platform/ui/kit_colors.h"

#include <QPainter>

namespace zumbel::platform::ui {

Spinner::Spinner(QWidget *parent, int diameter, qreal strokeWidth)
    : QWidget(parent), diameter_(diameter), stroke_(strokeWidth)
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter_, diameter_);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(1400);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void Spinner::setDiameter(int diameter)
{
    diameter_ = diameter;
    setFixedSize(diameter_, diameter_);
}

void Spinner::setStrokeWidth(qreal width)
{
    stroke_ = width;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_.value_or(KitColors::of(this).brand), stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const qreal v = animation_.currentValue().toReal();
    // Half the stroke on each side keeps the line inside the widget: 24 wide with a stroke of 3
    // gives 1.5 to 22.5.
    const QRectF r = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
    // The arc turns and breathes between a quarter and three quarters of the circle.
    const qreal span = 90 + 180 * (0.5 - 0.5 * std::cos(v * 2 * M_PI));
    // Qt counts in sixteenths of a degree, negative being clockwise. At v = 0.25 the start is -180
    // degrees and the span 180; at v = 1 the arc has made two full turns and matches v = 0, so the
    // loop does not jump.
    const int start = int((-v * 720) * 16);
    p.drawArc(r, start, int(-span * 16));
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    animation_.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    animation_.stop();
}

} // namespace zumbel::platform::ui

#include "moc_spinner.cpp"
