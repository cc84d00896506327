/*
 * Asks for one text and hands it back through a coroutine. ask opens the dialog and waits for its
 * result; Return and the confirm button both run submit, which closes with the text once the
 * checks in the request have passed. A refused text leaves the dialog open for another try.
 */
#include "platform/ui/text_prompt_dialog.h"

#include "platform/ui/text_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

// The base class reads request.title before request_ takes over the whole request by move; the
// body must use request_ from then on.
TextPromptDialog::TextPromptDialog(WindowHost *host, TextPromptRequest request)
    : ModalDialog(host, request.title), request_(std::move(request)), field_(new QLineEdit(panel()))
{
    if (!request_.label.isEmpty()) {
        auto *label = new TextLabel(request_.label, panel());
        label->setProperty("textRole", QStringLiteral("fieldLabel"));
        bodyLayout()->addWidget(label);
    }
    field_->setObjectName(QStringLiteral("promptField"));
    field_->setPlaceholderText(request_.hint);
    field_->setText(request_.initialText);
    // Coming after setText, this also cuts the initial text: "abcdef" with a limit of 4 leaves
    // "abcd".
    if (request_.maxLength > 0)
        field_->setMaxLength(request_.maxLength);
    field_->setMinimumWidth(280);
    bodyLayout()->addWidget(field_);
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });

    QPushButton *cancel = nullptr;
    if (request_.cancelLabel.isEmpty())
        cancel = addKitAction([](const KitTexts &t) { return t.cancel; }, ActionStyle::Text, [this] { dismiss(); });
    else
        cancel = addAction(request_.cancelLabel, ActionStyle::Text, [this] { dismiss(); });
    cancel->setObjectName(QStringLiteral("promptCancel"));
    confirm_ = addAction(request_.confirmLabel, ActionStyle::Filled, [this] { submit(); });
    confirm_->setObjectName(QStringLiteral("promptConfirm"));
}

QCoro::Task<void> TextPromptDialog::submit()
{
    // Return can still get here while the confirm button is disabled, so this flag is what stops a
    // second check.
    if (accepting_)
        co_return;
    // Read once up front, so typing during the asynchronous check does not change the text that is
    // returned.
    QString text = field_->text();
    if (request_.trim)
        text = text.trimmed();
    if (request_.rejectEmpty && text.isEmpty())
        co_return;
    if (request_.accept && !request_.accept(text))
        co_return;
    if (request_.acceptAsync) {
        // The dialog may be deleted during the wait, so no member is touched after it until self
        // has been checked.
        QPointer<TextPromptDialog> self(this);
        accepting_ = true;
        confirm_->setEnabled(false);
        bool accepted = false;
        try {
            auto accepting = request_.acceptAsync(text);
            accepted = co_await std::move(accepting);
        } catch (...) {
            accepted = false;
        }
        if (!self)
            co_return;
        accepting_ = false;
        confirm_->setEnabled(true);
        if (!accepted)
            co_return;
    }
    closeWith(text);
}

QCoro::Task<std::optional<QString>> TextPromptDialog::ask(WindowHost *host, TextPromptRequest request)
{
    auto *dialog = new TextPromptDialog(host, std::move(request));
    dialog->open();
    dialog->field()->setFocus();
    auto waiting = dialog->result<QString>();
    auto text = co_await std::move(waiting);
    co_return text;
}

} // namespace zumbel::platform::ui

#include "moc_text_prompt_dialog.cpp"
