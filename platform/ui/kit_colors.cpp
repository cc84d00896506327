#include "platform/ui/kit_colors.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace zumbel::platform::ui {

namespace {
constexpr char kProperty[] = "zumbelKitColors";
}

KitColors KitColors::of(const QWidget *widget)
{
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
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace zumbel::platform::ui
