#include "platform/ui/tool_tips.h"

#include "platform/ui/elided_text_label.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace zumbel::platform::ui {

namespace {

constexpr char kStyledWindow[] = "zumbelToolTipWindow";

// The nearest styled window that holds widget (widget itself included).
QWidget *styledWindowOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(kStyledWindow).toBool())
            return w;
    return nullptr;
}

// Shows the tooltips that widgets inside the window set, on the window's
// behalf: the tip label then takes the window's style sheet and nothing of the
// widget's own.
class ToolTipOwner : public QObject {
public:
    explicit ToolTipOwner(QWidget *window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->toolTip().isEmpty() || styledWindowOf(widget) != window_)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), window_, QRect(), widget->toolTipDuration());
        return true;
    }

private:
    QWidget *window_;
};

} // namespace

void drawToolTipsInWindowStyle(QWidget *window)
{
    if (window->property(kStyledWindow).toBool())
        return;
    window->setProperty(kStyledWindow, true);
    new ToolTipOwner(window);
}

void showPlainToolTip(const QPoint &globalPos, const QString &text, QWidget *widget, const QRect &rect)
{
    QWidget *owner = styledWindowOf(widget);
    if (!owner)
        owner = widget;
    QRect over = rect;
    if (!rect.isEmpty() && owner != widget)
        over.moveTopLeft(owner->mapFromGlobal(widget->mapToGlobal(rect.topLeft())));
    QToolTip::showText(globalPos, plainToolTip(text), owner, over);
}

} // namespace zumbel::platform::ui
