// The twelve further colours of each theme that screens read when they draw
// their own cards, fields, banners and placeholders.
#pragma once

#include <QColor>
#include <QMetaType>

class QWidget;

namespace zumbel {

struct ZumbelAdaptiveColors {
    QColor textPrimary;
    QColor textSecondary;
    QColor textHint;
    QColor background;
    QColor surface;
    QColor inputFill;
    QColor sheetHandle;
    QColor border;
    QColor successTint;
    QColor successTintSubtle;
    QColor errorTint;
    QColor warningTint;

    static ZumbelAdaptiveColors light();
    static ZumbelAdaptiveColors dark();

    // Channel by channel between this set (t = 0) and other (t = 1); without
    // another set, this set unchanged.
    ZumbelAdaptiveColors lerp(const ZumbelAdaptiveColors *other, double t) const;

    // The colours of the theme that applies to widget (its window's, else the
    // application's). Asking where no theme was applied is a programming error.
    static ZumbelAdaptiveColors of(const QWidget *widget);
    static void install(QWidget *target, const ZumbelAdaptiveColors &colors);
    static void installOnApplication(const ZumbelAdaptiveColors &colors);

    bool operator==(const ZumbelAdaptiveColors &) const = default;
};

// Linear interpolation of two colours, channel by channel including alpha.
QColor lerpColor(const QColor &a, const QColor &b, double t);

} // namespace zumbel

Q_DECLARE_METATYPE(zumbel::ZumbelAdaptiveColors)
