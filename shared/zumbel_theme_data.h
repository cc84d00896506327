// The values a theme consists of: colour roles, page background, adaptive
// colours, type scale and component styles. Built by ZumbelTheme.
#pragma once

#include "shared/zumbel_adaptive_colors.h"

#include <QColor>
#include <QFont>
#include <optional>

namespace zumbel {

// Material 3 colour roles.
struct ZumbelColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, tertiary, onTertiary;
    QColor error, onError;
    QColor surface, onSurface, surfaceContainerLow, surfaceContainerHighest, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, background, onBackground;
};

struct ZumbelTextStyle {
    double size = 14;
    int weight = 400;
    std::optional<QColor> color; // none: inherited
    double letterSpacing = 0;

    // The style in the Quicksand family.
    QFont font() const;
};

struct ZumbelTextTheme {
    // Display small is left to the toolkit's default (size 36, weight 400).
    ZumbelTextStyle displayLarge, displayMedium, displaySmall;
    ZumbelTextStyle headlineLarge, headlineMedium, headlineSmall;
    ZumbelTextStyle titleLarge, titleMedium, titleSmall;
    ZumbelTextStyle bodyLarge, bodyMedium, bodySmall;
    ZumbelTextStyle labelLarge, labelMedium, labelSmall;
};

struct ZumbelAppBarStyle {
    QColor background, foreground, shadowColor, iconColor;
    int elevation = 0;
    int iconSize = 24;
    bool centerTitle = false;
    ZumbelTextStyle title;
};

struct ZumbelCardStyle {
    QColor color;
    int elevation = 0;
    int radius = 24;
};

struct ZumbelButtonStyle {
    std::optional<QColor> background;
    QColor foreground;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    int paddingH = 0, paddingV = 0;
    int minHeight = 0;
    int radius = 0;
    ZumbelTextStyle label;
};

struct ZumbelInputStyle {
    QColor fill;
    int paddingH = 16, paddingV = 14;
    int radius = 20;
    QColor focusedBorder;
    double focusedBorderWidth = 2.0;
    QColor errorBorder;
    double errorBorderWidth = 1.5;
    double focusedErrorBorderWidth = 2.0;
    ZumbelTextStyle label, hint;
};

struct ZumbelChipStyle {
    QColor background, selected;
    int paddingH = 12, paddingV = 6;
    int radius = 20;
    ZumbelTextStyle label, secondaryLabel;
};

struct ZumbelNavigationBarStyle {
    QColor background, indicator;
    ZumbelTextStyle selectedLabel, label;
    QColor selectedIcon, icon;
};

struct ZumbelThemeData {
    bool dark = false;
    bool useMaterial3 = true;
    ZumbelColorScheme colors;
    QColor scaffoldBackground;
    ZumbelAdaptiveColors adaptive;
    ZumbelTextTheme text;
    ZumbelAppBarStyle appBar;
    ZumbelCardStyle card;
    ZumbelButtonStyle elevatedButton, filledButton, outlinedButton, textButton, fab;
    ZumbelInputStyle input;
    ZumbelChipStyle chip;
    ZumbelNavigationBarStyle navigationBar;
    QColor dividerColor;
    double dividerThickness = 1;
    QColor iconColor;
    int iconSize = 24;

    // The text colours of the mode: main, secondary, hint.
    QColor mainText() const { return adaptive.textPrimary; }

    // Every colour channel by channel between a (t = 0) and b (t = 1); sizes
    // and flags switch at the midpoint.
    static ZumbelThemeData lerp(const ZumbelThemeData &a, const ZumbelThemeData &b, double t);
};

} // namespace zumbel
