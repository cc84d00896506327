/*
 * Swaps the button's label for a spinner while busy, keeping the label in label_ so that it can
 * come back.
 */
#include "app/features/auth/login_submit_button.h"

#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"

namespace zumbel {

LoginSubmitButton::LoginSubmitButton(const QString &name, QWidget *parent)
    : QPushButton(parent), ring_(new platform::ui::Spinner(this, 20, 2))
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("filled"));
    setCursor(Qt::PointingHandCursor);
    ring_->setColor(QColor(Qt::white));
    ring_->hide();
}

// While busy the label is only stored; setBusy(false) puts it on the button.
void LoginSubmitButton::setLabel(const QString &label)
{
    label_ = label;
    if (!busy_)
        platform::ui::setButtonText(this, label);
}

void LoginSubmitButton::setBusy(bool busy)
{
    busy_ = busy;
    setEnabled(!busy);
    platform::ui::setButtonText(this, busy ? QString() : label_);
    ring_->setVisible(busy);
}

// The ring is in no layout, so it has to be centred by hand at each new size.
void LoginSubmitButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}

} // namespace zumbel

#include "moc_login_submit_button.cpp"
