/*
 * Paints a rounded box with a moving gradient band. An endless animation runs a value from 0 to 1,
 * each step asks for a repaint, and paintEvent() turns the value into gradient stops. Showing the
 * widget starts the animation and hiding it stops it, so hidden boxes cost no repaints.
 */
#include "shared/shimmer_card.h"

#include "platform/ui/kit_colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zumbel {

ShimmerCard::ShimmerCard(double height, double borderRadius, QWidget *parent) : QWidget(parent), radius_(borderRadius)
{
    setObjectName(QStringLiteral("shimmerCard"));
    setFixedHeight(qRound(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ctrl_.setStartValue(0.0);
    ctrl_.setEndValue(1.0);
    ctrl_.setDuration(periodMilliseconds);
    ctrl_.setLoopCount(-1); // restarts at 0, never runs back
    ctrl_.setEasingCurve(QEasingCurve::Linear);
    connect(&ctrl_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

std::array<double, 3> ShimmerCard::stopsAt(double v)
{
    // At v = 0.5 the stops are 0.2, 0.5 and 0.8. At v = 0 the first two meet at the left edge, at
    // v = 1 the last two at the right; gradient stops must lie within 0 to 1.
    return {qBound(0.0, v - 0.3, 1.0), qBound(0.0, v, 1.0), qBound(0.0, v + 0.3, 1.0)};
}

void ShimmerCard::paintEvent(QPaintEvent *)
{
    // The placeholders' base colour is the adaptive input fill.
    const QColor base = platform::ui::KitColors::of(this).inputFill;
    QColor half = base;
    // The middle stop has half the base's opacity, whatever that is, so the background shows
    // through the band.
    half.setAlphaF(base.alphaF() * 0.5f);
    const auto stops = stopsAt(progress());
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setStops({{stops[0], base}, {stops[1], half}, {stops[2], base}});
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(path, gradient);
}

void ShimmerCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!isSweeping())
        ctrl_.start();
}

void ShimmerCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The next start() after a stop begins at 0 again, not where the sweep was interrupted.
    ctrl_.stop();
}

} // namespace zumbel

#include "moc_shimmer_card.cpp"
