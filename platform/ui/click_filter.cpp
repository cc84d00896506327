/*
 * Watches a widget's mouse events and runs an action when the left button is released within its
 * bounds.
 */
#include "platform/ui/click_filter.h"

#include <QMouseEvent>
#include <QWidget>

namespace zumbel::platform::ui {

ClickFilter::ClickFilter(QWidget *widget, std::function<void()> onClick) : QObject(widget), onClick_(std::move(onClick))
{
    widget->installEventFilter(this);
}

void ClickFilter::install(QWidget *widget, std::function<void()> onClick)
{
    new ClickFilter(widget, std::move(onClick));
}

bool ClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = static_cast<QWidget *>(watched);
    // Consuming the press keeps it from the widget's own handler, which could ignore it and let it
    // pass to the parent.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is relative to the widget, so dragging out before releasing cancels the
        // tap.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()) && onClick_)
            onClick_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zumbel::platform::ui
