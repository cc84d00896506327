/*
 * Swaps a button's label for a centred spinner while work runs. runBusy wraps a task in
 * setBusy(true) and setBusy(false), and setBusy saves the label and puts it back.
 */
#include "platform/ui/busy_button.h"

#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"

#include <QPointer>

namespace zumbel::platform::ui {

BusyButton::BusyButton(const QString &text, ActionStyle style, QWidget *parent)
    : QPushButton(parent), spinner_(new Spinner(this, 20, 2.5))
{
    setButtonText(this, text);
    styleAction(this, style);
    spinner_->hide();
}

void BusyButton::setBusy(bool busy)
{
    // A second setBusy(true) would otherwise save the already cleared text as the idle label.
    if (busy_ == busy)
        return;
    busy_ = busy;
    setEnabled(!busy);
    if (busy) {
        // Keeps its width while the label makes room for the spinner.
        setMinimumWidth(width());
        idleText_ = text();
        QPushButton::setText(QString());
        spinner_->setColor(palette().color(QPalette::ButtonText));
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
        spinner_->show();
    } else {
        spinner_->hide();
        // idleText_ was already prepared by setButtonText, so it goes back unchanged through the
        // base class.
        QPushButton::setText(idleText_);
        setMinimumWidth(0);
    }
}

QCoro::Task<void> BusyButton::runBusy(QCoro::Task<void> work)
{
    // The button may be destroyed while the work is awaited, so after that it is reached through
    // this pointer alone. The exception is held until the button is restored, then rethrown.
    QPointer<BusyButton> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

} // namespace zumbel::platform::ui

#include "moc_busy_button.cpp"
