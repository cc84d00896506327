// The two themes of the application, light and dark, set in Quicksand. Each
// call builds a new theme value; nothing is cached.
#pragma once

#include "shared/zumbel_theme_data.h"

namespace zumbel {

class ZumbelTheme {
public:
    ZumbelTheme() = delete;

    static ZumbelThemeData light();
    static ZumbelThemeData dark();

    // The brand green that fills buttons, indicators and avatars in both modes.
    static QColor brandGreen() { return QColor(0x9D, 0xC4, 0x9C); }

private:
    static ZumbelTextTheme _buildTextTheme(const QColor &main, const QColor &secondary);
    static ZumbelButtonStyle _elevatedButtonTheme();
    static ZumbelButtonStyle _filledButtonTheme();
    static ZumbelButtonStyle _outlinedButtonTheme();
    static ZumbelButtonStyle _outlinedButtonThemeDark();
    // The brand green as text, made to read on every surface of t (page,
    // card, surface) at 4.5:1 at least.
    static ZumbelButtonStyle _textButtonTheme(const ZumbelThemeData &t);
    static ZumbelButtonStyle _fabTheme();
};

} // namespace zumbel
