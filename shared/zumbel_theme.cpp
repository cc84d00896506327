/*
 * Fills in the values of the light and the dark theme. Both builders start from a default theme
 * value and set it field by field, taking text colours from a per-mode trio and component styles
 * from small helpers. The order matters in one place: the text button's ink is worked out from the
 * page, card and adaptive colours, so those are set before it. The elevated, filled and fab styles
 * are the same in both modes, while the outlined one is recoloured for dark.
 */
#include "shared/zumbel_theme.h"

#include "shared/zumbel_fonts.h"

#include "platform/ui/kit_colors.h"

namespace zumbel {

namespace {

// The value is 0xRRGGBB without an alpha byte. fromRgb ignores alpha and makes the colour opaque,
// so the empty top byte does not turn it transparent.
QColor rgb(unsigned int value)
{
    return QColor::fromRgb(QRgb(value));
}

QColor rgba(unsigned int value, double opacity)
{
    // opacity runs from 0 to 1; 0.85 gives an alpha of about 217 out of 255.
    QColor c = rgb(value);
    c.setAlphaF(float(opacity));
    return c;
}

// A colour left out stays empty instead of becoming black, and lerp() keeps it empty when both
// themes leave it out.
ZumbelTextStyle style(double size, int weight, std::optional<QColor> color = std::nullopt, double spacing = 0)
{
    return ZumbelTextStyle{size, weight, color, spacing};
}

struct Mode {
    QColor main, secondary, hint;
};
// Filled in during static initialisation, because rgb() is an ordinary function; light() and
// dark() read these and so belong after the start of main().
const Mode kLight{rgb(0x2D3A2E), rgb(0x6B7C6D), rgb(0x9EAB9F)};
const Mode kDark{rgb(0xEDEDED), rgb(0xB5B5B5), rgb(0x7A7A7A)};

} // namespace

// A QFont carries no colour, so whoever uses the font has to apply the style's colour separately.
QFont ZumbelTextStyle::font() const
{
    QFont f(ZumbelFonts::family());
    // Pixel sizes are whole numbers: a size of 14.5 in the middle of a blend is drawn at 15.
    f.setPixelSize(qRound(size));
    f.setWeight(ZumbelFonts::drawnWeight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Secondary goes to title small, body small, label medium and label small; the other styles that
// have a colour take main.
ZumbelTextTheme ZumbelTheme::_buildTextTheme(const QColor &main, const QColor &secondary)
{
    ZumbelTextTheme t;
    t.displayLarge = style(32, 800, main, -0.5);
    t.displayMedium = style(28, 700, main);
    t.displaySmall = style(36, 400); // not set: the toolkit's default, in Quicksand
    t.headlineLarge = style(24, 700, main);
    t.headlineMedium = style(20, 700, main);
    t.headlineSmall = style(18, 600, main);
    t.titleLarge = style(16, 700, main);
    t.titleMedium = style(14, 700, main);
    t.titleSmall = style(12, 600, secondary);
    t.bodyLarge = style(16, 500, main);
    t.bodyMedium = style(14, 500, main);
    t.bodySmall = style(12, 500, secondary);
    t.labelLarge = style(14, 700, main, 0.2);
    t.labelMedium = style(12, 600, secondary);
    t.labelSmall = style(10, 600, secondary, 0.5);
    return t;
}

ZumbelButtonStyle ZumbelTheme::_elevatedButtonTheme()
{
    ZumbelButtonStyle s;
    // Fixed colours, not the theme's primary pair, so the dark theme's lighter primary (0xC5DCC0)
    // does not change this button.
    s.background = rgb(0x9DC49C);
    s.foreground = rgb(0x1A3A1A);
    s.paddingH = 24;
    s.paddingV = 14;
    s.minHeight = 48;
    s.radius = 999;
    s.label = style(15, 700);
    return s;
}

ZumbelButtonStyle ZumbelTheme::_filledButtonTheme()
{
    ZumbelButtonStyle s;
    s.background = rgb(0x9DC49C);
    s.foreground = rgb(0x1A3A1A);
    // Insets are the toolkit's default for filled buttons.
    s.paddingH = 24;
    // With no vertical inset, the height rests on minHeight.
    s.paddingV = 0;
    s.minHeight = 48;
    s.radius = 999;
    s.label = style(15, 700);
    return s;
}

ZumbelButtonStyle ZumbelTheme::_outlinedButtonTheme()
{
    ZumbelButtonStyle s;
    // The background is left empty, so this style has no fill to blend or draw.
    s.foreground = rgb(0x2D3A2E);
    s.borderColor = rgb(0xD4CFC8);
    s.borderWidth = 1.5;
    s.paddingH = 24;
    s.paddingV = 14;
    s.minHeight = 48;
    s.radius = 20;
    s.label = style(15, 700);
    return s;
}

ZumbelButtonStyle ZumbelTheme::_outlinedButtonThemeDark()
{
    // Starts from the light version so that sizes, border width and label stay equal in both
    // modes; a change there carries over to dark.
    ZumbelButtonStyle s = _outlinedButtonTheme();
    s.foreground = rgb(0xEDEDED);
    s.borderColor = rgb(0x3A3A3A);
    return s;
}

ZumbelButtonStyle ZumbelTheme::_textButtonTheme(const ZumbelThemeData &t)
{
    ZumbelButtonStyle s;
    QColor ink = brandGreen();
    // Each pass hands its result to the next, so the ink adapted to the page is the starting point
    // for the card, and so on. A surface not yet set in t would enter here as an invalid colour.
    for (const QColor &surface : {t.scaffoldBackground, t.card.color, t.adaptive.surface, t.adaptive.background})
        ink = platform::ui::inkOn(ink, surface);
    s.foreground = ink;
    s.paddingH = 16;
    s.paddingV = 10;
    s.radius = 20;
    s.label = style(14, 700);
    return s;
}

ZumbelButtonStyle ZumbelTheme::_fabTheme()
{
    ZumbelButtonStyle s;
    // Slightly see-through, unlike the other filled buttons. No minHeight is set either, so it
    // stays 0.
    s.background = rgba(0x9DC49C, 0.85);
    s.foreground = rgb(0x1A3A1A);
    s.paddingH = 20;
    s.paddingV = 0;
    s.radius = 999;
    s.label = style(14, 700);
    return s;
}

ZumbelThemeData ZumbelTheme::light()
{
    ZumbelThemeData t;
    t.dark = false;
    // The values are matched to ZumbelColorScheme by position. All twenty are colours, so two
    // swapped entries still compile, and one left out shifts the rest and leaves the last role
    // invalid.
    t.colors = {rgb(0x9DC49C), rgb(0x1A3A1A), rgb(0xE8F5E8), rgb(0x1A3A1A), rgb(0xF5C430), rgb(0x1A1200), rgb(0xB8E0C8),
                rgb(0x00201A), rgb(0xE79A9A), rgb(0x3A1010), rgb(0xFFFFFF), rgb(0x2D3A2E), rgb(0xFAF8F4), rgb(0xF2EFE9),
                rgb(0x6B7C6D), rgb(0xD4CFC8), rgb(0xE8E4DE), rgb(0x000000), rgb(0xFFFFFF), rgb(0x000000)};
    t.scaffoldBackground = rgb(0xFAF8F4);
    t.adaptive = ZumbelAdaptiveColors::light();
    t.text = _buildTextTheme(kLight.main, kLight.secondary);
    t.appBar = {rgb(0xFAF8F4), kLight.main, rgb(0xE8E4DE), kLight.secondary, 0, 24, false, style(20, 700, kLight.main)};
    t.card = {rgb(0xFFFFFF), 0, 24};
    t.elevatedButton = _elevatedButtonTheme();
    t.filledButton = _filledButtonTheme();
    t.outlinedButton = _outlinedButtonTheme();
    // Has to come after scaffoldBackground, adaptive and card, which the ink is computed from.
    t.textButton = _textButtonTheme(t);
    t.fab = _fabTheme();
    // In member order: fill, horizontal and vertical padding, radius, focused border and width,
    // error border and width, focused error width, label, hint. The borders repeat the mode's
    // primary and error colours.
    t.input = {rgb(0xF2EFE9),
               16,
               14,
               20,
               rgb(0x9DC49C),
               2.0,
               rgb(0xE79A9A),
               1.5,
               2.0,
               style(14, 400, kLight.secondary),
               style(14, 400, kLight.hint)};
    t.chip = {rgb(0xF2EFE9), rgb(0xE8F5E8), 12, 6, 20, style(12, 600, kLight.main), style(12, 600, rgb(0x9DC49C))};
    t.navigationBar = {rgb(0xFFFFFF), rgba(0x9DC49C, 0.85), style(11, 700, rgb(0x6B9E6A)), style(11, 500, kLight.hint),
                       rgb(0x1A3A1A), kLight.hint};
    t.dividerColor = rgb(0xE8E4DE);
    t.iconColor = kLight.secondary;
    return t;
}

ZumbelThemeData ZumbelTheme::dark()
{
    ZumbelThemeData t;
    t.dark = true;
    // Same positional order as in light(). Primary and its container pair change for this mode,
    // while secondary and tertiary keep their light values.
    t.colors = {rgb(0xC5DCC0), rgb(0x003A00), rgb(0x2D4A2D), rgb(0xC5DCC0), rgb(0xF5C430), rgb(0x1A1200), rgb(0xB8E0C8),
                rgb(0x00201A), rgb(0xFFB4AB), rgb(0x690005), rgb(0x2A2A2A), rgb(0xEDEDED), rgb(0x1A1A1A), rgb(0x333333),
                rgb(0xB5B5B5), rgb(0x3A3A3A), rgb(0x2A2A2A), rgb(0x000000), rgb(0x121212), rgb(0xFFFFFF)};
    t.scaffoldBackground = rgb(0x1A1A1A);
    t.adaptive = ZumbelAdaptiveColors::dark();
    t.text = _buildTextTheme(kDark.main, kDark.secondary);
    t.appBar = {
        rgb(0x1A1A1A), kDark.main, rgba(0x000000, 0.45), kDark.secondary, 0, 24, false, style(20, 700, kDark.main)};
    t.card = {rgb(0x2A2A2A), 0, 24};
    t.elevatedButton = _elevatedButtonTheme();
    t.filledButton = _filledButtonTheme();
    t.outlinedButton = _outlinedButtonThemeDark();
    t.textButton = _textButtonTheme(t);
    t.fab = _fabTheme();
    t.input = {rgb(0x333333),
               16,
               14,
               20,
               rgb(0xC5DCC0),
               2.0,
               rgb(0xFFB4AB),
               1.5,
               2.0,
               style(14, 400, kDark.secondary),
               style(14, 400, kDark.hint)};
    t.chip = {rgb(0x333333), rgb(0x2D4A2D), 12, 6, 20, style(12, 600, kDark.main), style(12, 600, rgb(0xC5DCC0))};
    t.navigationBar = {
        rgb(0x2A2A2A), rgba(0x9DC49C, 0.85), style(11, 700, rgb(0x9DC49C)), style(11, 500, kDark.hint), rgb(0x1A3A1A),
        kDark.hint};
    t.dividerColor = rgb(0x2A2A2A);
    t.iconColor = kDark.secondary;
    return t;
}

} // namespace zumbel
