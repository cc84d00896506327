// Turns a theme into what Qt Widgets draw with: a palette, a style sheet for
// the standard widgets and the kit's button variants, and the kit's colours.
#pragma once

#include "platform/ui/kit_colors.h"
#include "shared/zumbel_theme_data.h"

#include <QPalette>
#include <QString>

class QWidget;

namespace zumbel {

class ZumbelStyleSheet {
public:
    static QString build(const ZumbelThemeData &theme);
    static QPalette palette(const ZumbelThemeData &theme);
    static platform::ui::KitColors kitColors(const ZumbelThemeData &theme);
    // Applies everything above, the adaptive colours and the Quicksand font to
    // window and its children. Widgets keep their state (texts, focus, scroll).
    static void apply(QWidget *window, const ZumbelThemeData &theme);
};

} // namespace zumbel
