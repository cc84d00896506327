/*
 * Computes the theme that lies between two others, for a gradual change from one to the other. A
 * family of overloads blends colours, numbers, text styles and buttons, the larger ones calling
 * the smaller, and lerp() runs them over the whole theme. The result begins as a copy of the
 * nearer theme, and the fields that can fade are then overwritten. A field that is not overwritten
 * therefore jumps at the midpoint, which is also what happens to a newly added field until it gets
 * a line here.
 */
#include "shared/zumbel_theme_data.h"

namespace zumbel {

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    return lerpColor(a, b, t);
}

// Fades when both sides have a colour. With a colour on one side there is nothing to fade to, so
// the result switches at t = 0.5; with none on either side it stays empty, as for display small.
std::optional<QColor> mix(const std::optional<QColor> &a, const std::optional<QColor> &b, double t)
{
    if (a && b)
        return lerpColor(*a, *b, t);
    return t < 0.5 ? a : b;
}

double mix(double a, double b, double t)
{
    // Gives a at t = 0 and b at t = 1; from 16 to 14 at t = 0.25 it gives 15.5. t is not clamped,
    // so values outside 0 to 1 overshoot.
    return a + (b - a) * t;
}

ZumbelTextStyle mix(const ZumbelTextStyle &a, const ZumbelTextStyle &b, double t)
{
    // The copy supplies the weight, which switches at the midpoint; size and letter spacing move
    // gradually together with the colour.
    ZumbelTextStyle s = t < 0.5 ? a : b;
    s.color = mix(a.color, b.color, t);
    s.size = mix(a.size, b.size, t);
    s.letterSpacing = mix(a.letterSpacing, b.letterSpacing, t);
    return s;
}

ZumbelTextTheme mix(const ZumbelTextTheme &a, const ZumbelTextTheme &b, double t)
{
    // Starts from default styles, not from a copy of a or b, so a style missing from this list
    // would fall back to size 14 and weight 400 during a blend.
    ZumbelTextTheme s;
    s.displayLarge = mix(a.displayLarge, b.displayLarge, t);
    s.displayMedium = mix(a.displayMedium, b.displayMedium, t);
    s.displaySmall = mix(a.displaySmall, b.displaySmall, t);
    s.headlineLarge = mix(a.headlineLarge, b.headlineLarge, t);
    s.headlineMedium = mix(a.headlineMedium, b.headlineMedium, t);
    s.headlineSmall = mix(a.headlineSmall, b.headlineSmall, t);
    s.titleLarge = mix(a.titleLarge, b.titleLarge, t);
    s.titleMedium = mix(a.titleMedium, b.titleMedium, t);
    s.titleSmall = mix(a.titleSmall, b.titleSmall, t);
    s.bodyLarge = mix(a.bodyLarge, b.bodyLarge, t);
    s.bodyMedium = mix(a.bodyMedium, b.bodyMedium, t);
    s.bodySmall = mix(a.bodySmall, b.bodySmall, t);
    s.labelLarge = mix(a.labelLarge, b.labelLarge, t);
    s.labelMedium = mix(a.labelMedium, b.labelMedium, t);
    s.labelSmall = mix(a.labelSmall, b.labelSmall, t);
    return s;
}

ZumbelButtonStyle mix(const ZumbelButtonStyle &a, const ZumbelButtonStyle &b, double t)
{
    // Border width, padding, minimum height and radius come from this copy and switch at the
    // midpoint. Only the colours and the label are blended.
    ZumbelButtonStyle s = t < 0.5 ? a : b;
    s.background = mix(a.background, b.background, t);
    s.foreground = mix(a.foreground, b.foreground, t);
    s.borderColor = mix(a.borderColor, b.borderColor, t);
    s.label = mix(a.label, b.label, t);
    return s;
}

} // namespace

ZumbelThemeData ZumbelThemeData::lerp(const ZumbelThemeData &a, const ZumbelThemeData &b, double t)
{
    // At exactly 0.5 the copy is b. The dark flag is among the copied fields, so it flips halfway
    // through a blend, while ZumbelThemeScope::isDark() changes when the blend starts.
    ZumbelThemeData s = t < 0.5 ? a : b;
    const ZumbelColorScheme &x = a.colors;
    const ZumbelColorScheme &y = b.colors;
    // Matched to ZumbelColorScheme by position, so the entries must keep the order in which the
    // roles are declared.
    s.colors = {mix(x.primary, y.primary, t),
                mix(x.onPrimary, y.onPrimary, t),
                mix(x.primaryContainer, y.primaryContainer, t),
                mix(x.onPrimaryContainer, y.onPrimaryContainer, t),
                mix(x.secondary, y.secondary, t),
                mix(x.onSecondary, y.onSecondary, t),
                mix(x.tertiary, y.tertiary, t),
                mix(x.onTertiary, y.onTertiary, t),
                mix(x.error, y.error, t),
                mix(x.onError, y.onError, t),
                mix(x.surface, y.surface, t),
                mix(x.onSurface, y.onSurface, t),
                mix(x.surfaceContainerLow, y.surfaceContainerLow, t),
                mix(x.surfaceContainerHighest, y.surfaceContainerHighest, t),
                mix(x.onSurfaceVariant, y.onSurfaceVariant, t),
                mix(x.outline, y.outline, t),
                mix(x.outlineVariant, y.outlineVariant, t),
                mix(x.shadow, y.shadow, t),
                mix(x.background, y.background, t),
                mix(x.onBackground, y.onBackground, t)};
    s.scaffoldBackground = mix(a.scaffoldBackground, b.scaffoldBackground, t);
    s.adaptive = a.adaptive.lerp(&b.adaptive, t);
    s.text = mix(a.text, b.text, t);
    // Elevation, icon size and title alignment are not blended and keep the value of the nearer
    // theme; the same goes for the card's elevation and radius.
    s.appBar.background = mix(a.appBar.background, b.appBar.background, t);
    s.appBar.foreground = mix(a.appBar.foreground, b.appBar.foreground, t);
    s.appBar.shadowColor = mix(a.appBar.shadowColor, b.appBar.shadowColor, t);
    s.appBar.iconColor = mix(a.appBar.iconColor, b.appBar.iconColor, t);
    s.appBar.title = mix(a.appBar.title, b.appBar.title, t);
    s.card.color = mix(a.card.color, b.card.color, t);
    s.elevatedButton = mix(a.elevatedButton, b.elevatedButton, t);
    s.filledButton = mix(a.filledButton, b.filledButton, t);
    s.outlinedButton = mix(a.outlinedButton, b.outlinedButton, t);
    s.textButton = mix(a.textButton, b.textButton, t);
    s.fab = mix(a.fab, b.fab, t);
    // Paddings, radius and the three border widths stay with the copy made at the top.
    s.input.fill = mix(a.input.fill, b.input.fill, t);
    s.input.focusedBorder = mix(a.input.focusedBorder, b.input.focusedBorder, t);
    s.input.errorBorder = mix(a.input.errorBorder, b.input.errorBorder, t);
    s.input.label = mix(a.input.label, b.input.label, t);
    s.input.hint = mix(a.input.hint, b.input.hint, t);
    s.chip.background = mix(a.chip.background, b.chip.background, t);
    s.chip.selected = mix(a.chip.selected, b.chip.selected, t);
    s.chip.label = mix(a.chip.label, b.chip.label, t);
    s.chip.secondaryLabel = mix(a.chip.secondaryLabel, b.chip.secondaryLabel, t);
    s.navigationBar.background = mix(a.navigationBar.background, b.navigationBar.background, t);
    s.navigationBar.indicator = mix(a.navigationBar.indicator, b.navigationBar.indicator, t);
    s.navigationBar.selectedLabel = mix(a.navigationBar.selectedLabel, b.navigationBar.selectedLabel, t);
    s.navigationBar.label = mix(a.navigationBar.label, b.navigationBar.label, t);
    s.navigationBar.selectedIcon = mix(a.navigationBar.selectedIcon, b.navigationBar.selectedIcon, t);
    s.navigationBar.icon = mix(a.navigationBar.icon, b.navigationBar.icon, t);
    // The divider's thickness and the icon size also stay with the copy.
    s.dividerColor = mix(a.dividerColor, b.dividerColor, t);
    s.iconColor = mix(a.iconColor, b.iconColor, t);
    return s;
}

} // namespace zumbel
