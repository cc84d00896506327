#include "platform/ui/modal_entry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace zumbel::platform::ui {

ModalEntry::ModalEntry(WindowHost *host) : QWidget(host), host_(host)
{
    hide();
    setFocusPolicy(Qt::StrongFocus);
}

ModalEntry::~ModalEntry()
{
    // Nobody waits forever for an entry that went away with its window.
    if (!state_->done)
        settle(state_, std::any());
    // Open entries are deleted by the host's destructor while it is whole;
    // a closed one may go with the host's QWidget base, after the host part
    // is gone, so the host is not looked at at all then.
    if (open_ && host_)
        host_->detach(this);
}

void ModalEntry::open()
{
    if (open_ || state_->done || !host_)
        return;
    open_ = true;
    host_->attach(this);
    layoutPanel();
    setFocus(Qt::PopupFocusReason);
    if (QWidget *first = nextInFocusChain(); first && isAncestorOf(first))
        first->setFocus(Qt::PopupFocusReason);
}

void ModalEntry::closeWith(std::any result)
{
    if (state_->done)
        return;
    const bool wasOpen = open_;
    open_ = false;
    hide();
    if (host_ && wasOpen)
        host_->detach(this);
    settle(state_, std::move(result));
    emit closed();
    deleteLater();
}

void ModalEntry::settle(const std::shared_ptr<State> &state, std::any value)
{
    state->done = true;
    state->value = std::move(value);
    if (auto waiter = std::exchange(state->waiter, nullptr)) {
        // Resumed from the event loop, not from inside the click that closed us.
        QTimer::singleShot(0, qApp, [waiter] { waiter.resume(); });
    }
}

ModalEntry *ModalEntry::enclosing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *entry = qobject_cast<ModalEntry *>(const_cast<QWidget *>(w)))
            return entry;
    return nullptr;
}

void ModalEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138)); // black at 54 %
}

void ModalEntry::mousePressEvent(QMouseEvent *event)
{
    if (!panelGeometry().contains(event->position().toPoint()) && dismissible_) {
        event->accept();
        dismiss();
        return;
    }
    event->accept(); // the scrim swallows clicks meant for what is below
}

void ModalEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (dismissible_)
            dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalEntry::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

} // namespace zumbel::platform::ui

#include "moc_modal_entry.cpp"
