/*
 * Holds the light and dark colour sets, blends between them and finds the set that applies to a
 * widget. A set is installed as a dynamic property on a widget or on the application; of() looks
 * for the same property from the widget upwards. All of them share one property name, so it is
 * spelled once.
 */
#include "shared/zumbel_adaptive_colors.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

namespace zumbel {

namespace {
constexpr char kProperty[] = "zumbelAdaptiveColors";
}

ZumbelAdaptiveColors ZumbelAdaptiveColors::light()
{
    // The values go to the fields by position, in the order the struct declares them. All are
    // QColor, so a swapped pair would compile and merely show wrong colours; dark() and lerp()
    // depend on the same order.
    return {QColor(0x2D3A2E), QColor(0x6B7C6D), QColor(0x9EAB9F), QColor(0xFAF8F4), QColor(0xF1EDE4), QColor(0xE8E3D8),
            QColor(0xD4CFC8), QColor(0xE8E4DE), QColor(0xE8F5E8), QColor(0xE8F5E8), QColor(0xFFEBEB), QColor(0xFFF3C4)};
}

ZumbelAdaptiveColors ZumbelAdaptiveColors::dark()
{
    return {QColor(0xEDEDED), QColor(0xB5B5B5), QColor(0x7A7A7A), QColor(0x1A1A1A), QColor(0x2A2A2A), QColor(0x333333),
            QColor(0x3A3A3A), QColor(0x2F2F2F), QColor(0x2D4A2D), QColor(0x1F2E1F), QColor(0x2E1F1F), QColor(0x2E2A14)};
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // From 45 to 237 at t = 0.25 gives 45 + 192 * 0.25 = 93. The clamp keeps the channel valid
    // when t lies outside 0 to 1.
    auto mix = [t](int x, int y) { return qBound(0, int(std::lround(x + (y - x) * t)), 255); };
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor(mix(ra.red(), rb.red()), mix(ra.green(), rb.green()), mix(ra.blue(), rb.blue()),
                  mix(ra.alpha(), rb.alpha()));
}

ZumbelAdaptiveColors ZumbelAdaptiveColors::lerp(const ZumbelAdaptiveColors *other, double t) const
{
    if (!other)
        return *this;
    const ZumbelAdaptiveColors &o = *other;
    return {lerpColor(textPrimary, o.textPrimary, t), lerpColor(textSecondary, o.textSecondary, t),
            lerpColor(textHint, o.textHint, t),       lerpColor(background, o.background, t),
            lerpColor(surface, o.surface, t),         lerpColor(inputFill, o.inputFill, t),
            lerpColor(sheetHandle, o.sheetHandle, t), lerpColor(border, o.border, t),
            lerpColor(successTint, o.successTint, t), lerpColor(successTintSubtle, o.successTintSubtle, t),
            lerpColor(errorTint, o.errorTint, t),     lerpColor(warningTint, o.warningTint, t)};
}

ZumbelAdaptiveColors ZumbelAdaptiveColors::of(const QWidget *widget)
{
    // The nearest ancestor with a set wins, so a set installed on one widget overrides its
    // window's. A null widget goes straight to the application's set.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        // An unset dynamic property reads as an invalid QVariant, which is how absence is told
        // from a set.
        if (v.isValid())
            return v.value<ZumbelAdaptiveColors>();
    }
    if (qApp) {
        const QVariant v = qApp->property(kProperty);
        if (v.isValid())
            return v.value<ZumbelAdaptiveColors>();
    }
    throw std::logic_error("ZumbelAdaptiveColors.of() called where no Zumbel theme applies");
}

void ZumbelAdaptiveColors::install(QWidget *target, const ZumbelAdaptiveColors &colors)
{
    // The target must not be null. An earlier set on the same widget is replaced.
    target->setProperty(kProperty, QVariant::fromValue(colors));
}

void ZumbelAdaptiveColors::installOnApplication(const ZumbelAdaptiveColors &colors)
{
    // Without an application object there is nowhere to keep the set, and the call does nothing.
    if (qApp)
        qApp->setProperty(kProperty, QVariant::fromValue(colors));
}

} // namespace zumbel
