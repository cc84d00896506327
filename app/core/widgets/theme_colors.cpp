#include "app/core/widgets/theme_colors.h"

#include <QStyle>
#include <QWidget>
#include <stdexcept>

namespace zumbel {

ZumbelAdaptiveColors themeColors(const QWidget *widget)
{
    try {
        return ZumbelAdaptiveColors::of(widget);
    } catch (const std::logic_error &) {
        return ZumbelAdaptiveColors::light();
    }
}

void restyle(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void setStyleState(QWidget *widget, const char *name, const QString &value)
{
    if (widget->property(name).toString() == value)
        return;
    widget->setProperty(name, value);
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

} // namespace zumbel
