/*
 * Gives widgets a colour lookup with a fallback and a style sheet setter that skips repeats.
 */
#include "app/core/widgets/theme_colors.h"

#include <QWidget>
#include <stdexcept>

namespace zumbel {

ZumbelAdaptiveColors themeColors(const QWidget *widget)
{
    try {
        return ZumbelAdaptiveColors::of(widget);
    } catch (const std::logic_error &) {
        // Only std::logic_error and types derived from it end here; other exceptions reach the
        // caller.
        return ZumbelAdaptiveColors::light();
    }
}

void restyle(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

} // namespace zumbel
