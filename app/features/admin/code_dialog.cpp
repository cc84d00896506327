/*
 * Builds a modal dialog around an invite code, opens it and suspends until it is closed. The body
 * is filled from top to bottom: a message, the code, the line naming the role and, if emailSent is
 * set, a row with a mail icon. Every localized text is looked up before the suspension, so the
 * texts reference is not used after it.
 */
#include "app/features/admin/code_dialog.h"

#include "app/features/admin/staff_labels.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_dialog.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::ModalDialog;

QCoro::Task<void> showCodeDialog(platform::ui::WindowHost *host, const AppLocalizations &texts, QString code,
                                 QString role, bool emailSent)
{
    auto *dialog = new ModalDialog(host, texts.text(QStringLiteral("staffCodeGenerated")));
    dialog->setObjectName(QStringLiteral("staffCodeDialog"));
    dialog->addMessage(texts.text(QStringLiteral("staffShareCode")));
    auto *codeLabel = new platform::ui::TextLabel(code, dialog);
    codeLabel->setObjectName(QStringLiteral("staffCodeDialogCode"));
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    // The hint lets Qt fall back to another fixed-width font where no family called monospace is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    mono.setPixelSize(28);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    codeLabel->setFont(mono);
    codeLabel->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.18); border-radius: 12px; padding: 14px;"));
    dialog->bodyLayout()->addWidget(codeLabel);
    auto *valid = dialog->addMessage(
        texts.format(QStringLiteral("staffValidFor"), {{QStringLiteral("role"), localizedRole(texts, role)}}));
    valid->setObjectName(QStringLiteral("staffCodeDialogValid"));
    if (emailSent) {
        auto *sentRow = new QWidget(dialog);
        sentRow->setObjectName(QStringLiteral("staffCodeDialogEmailSent"));
        auto *row = new QHBoxLayout(sentRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto *icon = new platform::ui::TextLabel(sentRow);
        icon->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("mail_outline"), 18, QColor(0x9D, 0xC4, 0x9C)));
        row->addWidget(icon);
        row->addWidget(new platform::ui::TextLabel(texts.text(QStringLiteral("staffInviteEmailSent")), sentRow), 1);
        dialog->bodyLayout()->addWidget(sentRow);
    }
    // Looked up now and captured by value, so the copy handler does not depend on texts. It holds
    // host as a plain pointer, which must still be live when the button is pressed. The handler
    // itself does not dismiss the dialog, unlike the one for Done.
    const QString copied = texts.text(QStringLiteral("staffCodeCopied"));
    dialog->addAction(texts.text(QStringLiteral("staffCopy")), platform::ui::ActionStyle::Text, [host, code, copied] {
        QGuiApplication::clipboard()->setText(code);
        host->showMessage(platform::ui::MessageBarRequest(copied));
    });
    dialog->addAction(texts.text(QStringLiteral("staffDone")), platform::ui::ActionStyle::Filled,
                      [dialog] { dialog->dismiss(); });
    dialog->open();
    // The bool result is dropped: the caller learns only that the dialog has closed.
    auto waiting = dialog->result<bool>();
    co_await std::move(waiting);
}

} // namespace zumbel
