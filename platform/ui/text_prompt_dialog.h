// A dialog with one text field. Confirm answers the (trimmed) text unless the
// check refuses it, which keeps the dialog open; cancel or dismissal answer nothing.
#pragma once

#include "platform/ui/modal_dialog.h"

class QLineEdit;
class QPushButton;

namespace zumbel::platform::ui {

struct TextPromptRequest {
    QString title;
    QString label; // floating label of the field
    QString hint; // placeholder
    QString initialText;
    QString confirmLabel;
    QString cancelLabel; // empty: the kit's "Cancel"
    bool trim = true;
    bool rejectEmpty = true; // an empty (trimmed) text keeps the dialog open
    int maxLength = 0; // 0: unlimited
    // Further check of the (trimmed) text; false keeps the dialog open.
    std::function<bool(const QString &)> accept;
    // Runs while the dialog stays open (its confirm button disabled); true
    // closes it with the text, false or a failure keeps it open.
    std::function<QCoro::Task<bool>(const QString &)> acceptAsync;
};

class TextPromptDialog : public ModalDialog {
    Q_OBJECT
public:
    TextPromptDialog(WindowHost *host, TextPromptRequest request);

    QLineEdit *field() const { return field_; }
    QCoro::Task<void> submit();
    bool isAccepting() const { return accepting_; }

    static QCoro::Task<std::optional<QString>> ask(WindowHost *host, TextPromptRequest request);

private:
    TextPromptRequest request_;
    QLineEdit *field_;
    QPushButton *confirm_ = nullptr;
    bool accepting_ = false;
};

} // namespace zumbel::platform::ui
