// A yes/no question: confirm answers true, cancel false, and a dismissal
// (scrim, Escape) counts as no.
#pragma once

#include "platform/ui/modal_dialog.h"

namespace zumbel::platform::ui {

struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel;
    // The cancel button's label; empty: the kit's "Cancel" in the current language.
    QString cancelLabel;
    ActionStyle confirmStyle = ActionStyle::Filled;
    // Red fill for removals and deletions (Destructive style); a colour here overrides it.
    std::optional<QColor> confirmColor;
    bool dismissible = true;
};

class ConfirmDialog : public ModalDialog {
    Q_OBJECT
public:
    ConfirmDialog(WindowHost *host, const ConfirmRequest &request);

    static QCoro::Task<bool> ask(WindowHost *host, ConfirmRequest request);
};

} // namespace zumbel::platform::ui
