/*
 * Builds a two-button dialog and turns its outcome into a plain bool for the awaiting caller.
 */
#include "platform/ui/confirm_dialog.h"

#include <QPushButton>

namespace zumbel::platform::ui {

ConfirmDialog::ConfirmDialog(WindowHost *host, const ConfirmRequest &request) : ModalDialog(host, request.title)
{
    setDismissible(request.dismissible);
    if (!request.message.isEmpty())
        addMessage(request.message);
    QPushButton *cancel = nullptr;
    // The kit's text is passed as a function of the texts rather than as a fixed string; a label
    // from the request is used as given.
    if (request.cancelLabel.isEmpty())
        cancel = addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text,
                              [this] { closeWith(false); });
    else
        cancel = addAction(request.cancelLabel, ActionStyle::Text, [this] { closeWith(false); });
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto *confirm = addAction(
        request.confirmLabel, request.confirmStyle, [this] { closeWith(true); }, request.confirmColor);
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    // As the default button, confirm is the one that Enter triggers.
    confirm->setDefault(true);
}

QCoro::Task<bool> ConfirmDialog::ask(WindowHost *host, ConfirmRequest request)
{
    auto *dialog = new ConfirmDialog(host, request);
    dialog->open();
    auto waiting = dialog->result<bool>();
    const std::optional<bool> answer = co_await std::move(waiting);
    // An empty answer means the dialog ended without either button's value, and it becomes false.
    co_return answer.value_or(false);
}

} // namespace zumbel::platform::ui

#include "moc_confirm_dialog.cpp"
