/*
 * Carries the kit's palette as a dynamic property on widgets or the application, and computes
 * readable colours from it. of() reads what install() and installOnApplication() stored, and the
 * nearest ancestor wins. The contrast functions first reduce colours to opaque 8-bit values
 * through drawn(), so that a ratio is judged on what reaches the screen.
 */
#include "platform/ui/kit_colors.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zumbel::platform::ui {

namespace {
constexpr char kProperty[] = "zumbelKitColors";
}

KitColors KitColors::of(const QWidget *widget)
{
    // The walk starts at widget itself, and a null widget goes straight to the application's
    // colours. An invalid variant means that the property is not set there.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            return v.value<KitColors>();
    }
    if (qApp) {
        const QVariant v = qApp->property(kProperty);
        if (v.isValid())
            return v.value<KitColors>();
    }
    return KitColors();
}

void KitColors::install(QWidget *target, const KitColors &colors)
{
    target->setProperty(kProperty, QVariant::fromValue(colors));
}

void KitColors::installOnApplication(const KitColors &colors)
{
    if (qApp)
        qApp->setProperty(kProperty, QVariant::fromValue(colors));
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

double luminance(const QColor &color)
{
    // Undoes the sRGB gamma. The weights below apply to linear light and add up to 1, so black
    // gives 0 and white 1.
    const auto channel = [](float value) {
        return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

const QColor kNearBlack(0x1A, 0x1A, 0x1A);

} // namespace

QColor drawn(const QColor &color)
{
    const QColor c = color.toRgb();
    return QColor(c.red(), c.green(), c.blue());
}

QColor over(const QColor &color, const QColor &background)
{
    const QColor base = background.toRgb();
    return drawn(mix(base, color.toRgb(), color.alphaF()));
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero and sets the upper limit: white on black is 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textOn(const QColor &background)
{
    const QColor under = drawn(background);
    const QColor white(Qt::white);
    // On middle tones the near-black can miss 4.5, so pure black steps in. Where white and black
    // are equally good, at a luminance of about 0.179, both still give about 4.58.
    const QColor dark = contrastRatio(kNearBlack, under) >= 4.5 ? kNearBlack : QColor(Qt::black);
    return contrastRatio(white, under) >= contrastRatio(dark, under) ? white : dark;
}

QColor inkOn(const QColor &color, const QColor &background, double minimum)
{
    const QColor under = drawn(background);
    const QColor opaque = over(color, under);
    // 0.18 lies close to the luminance where black and white contrast equally, so the ink moves
    // towards the end with more room.
    const QColor towards = luminance(under) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // Moves in steps of 5 %. Step 0 tests the colour unmixed, so one that already reads well keeps
    // its hue, and the first step that reaches minimum wins.
    for (int step = 0; step <= 20; ++step) {
        const QColor ink = drawn(mix(opaque, towards, step / 20.0));
        if (contrastRatio(ink, under) >= minimum)
            return ink;
    }
    // Reached when even pure black or white misses minimum, as with 7 on a middle grey.
    return towards;
}

} // namespace zumbel::platform::ui
