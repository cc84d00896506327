// The theme's colours for a widget that may not be inside a themed window yet
// (a screen the router is still building, a sheet before it opens): the light
// set until then; the widget draws again once it is shown.
#pragma once

#include "shared/zumbel_adaptive_colors.h"

namespace zumbel {

ZumbelAdaptiveColors themeColors(const QWidget *widget);

// A new style sheet changes the palette; restyling on a palette change must
// not set the same sheet again, or the two would call each other for ever.
void restyle(QWidget *widget, const QString &styleSheet);

} // namespace zumbel
