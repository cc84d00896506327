/*
 * Calls the subclass's render() after the base handling of each show and palette change, so
 * render() must bear repeated calls.
 */
#include "app/core/widgets/rendered_widget.h"

#include <QEvent>

namespace zumbel {

void RenderedWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

void RenderedWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render();
}

} // namespace zumbel

#include "moc_rendered_widget.cpp"
