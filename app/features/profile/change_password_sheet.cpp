/*
 * Shows two password fields and a button, checks the input, sends the new password to the
 * authentication service and closes the sheet on success. The state is three error keys and a busy
 * flag, which render turns into texts, colours and visibility. A provider change, a palette change
 * and a change of the flag all lead to render, so the other methods only set state. save is the
 * single route to the service and runs one request at a time.
 */
#include "app/features/profile/change_password_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_field.h"
#include "app/features/auth/login_submit_button.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;

ChangePasswordSheet::ChangePasswordSheet(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("changePasswordSheet"));
    // Below the content a space of 32 (no on-screen keyboard on the desktop).
    SheetScaffold scaffold(this,
                           {.scrolls = false, .titleStyle = {}, .margins = QMargins(24, 4, 24, 32), .spacing = 16});
    QVBoxLayout *column = scaffold.column();
    title_ = scaffold.title();
    title_->setProperty("textRole", QStringLiteral("headlineSmall"));

    errorBox_ = new QFrame(this);
    errorBox_->setObjectName(QStringLiteral("changePasswordErrorBox"));
    auto *boxLayout = new QVBoxLayout(errorBox_);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    errorLabel_ = new platform::ui::TextLabel(errorBox_);
    errorLabel_->setObjectName(QStringLiteral("changePasswordError"));
    errorLabel_->setWordWrap(true);
    boxLayout->addWidget(errorLabel_);
    errorBox_->hide();
    column->addWidget(errorBox_);

    password_ = new LoginField(QStringLiteral("newPassword"), QStringLiteral("lock_outline"), this);
    password_->setObscurable();
    confirmation_ = new LoginField(QStringLiteral("confirmNewPassword"), QStringLiteral("lock_outline"), this);
    confirmation_->setObscurable();
    column->addWidget(password_);
    column->addWidget(confirmation_);
    button_ = new LoginSubmitButton(QStringLiteral("updatePasswordButton"), this);
    column->addSpacing(4);
    column->addWidget(button_);

    connect(button_, &QPushButton::clicked, this, [this] { save(); });
    // The first render has to come last, as it writes to every widget created above.
    render();
}

// The bool is the result type that save passes to closeWith. It is dropped here, so a caller
// learns that the sheet has closed but not whether the password was changed.
QCoro::Task<void> ChangePasswordSheet::open(platform::state::ProviderContainer *container,
                                            platform::ui::WindowHost *host)
{
    auto *sheet = new ChangePasswordSheet(*container);
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet);
    co_await std::move(showing);
}

// Emptiness is tested first, so a blank field reads as required and not as too short. Seven
// letters fail and eight pass; QString counts UTF-16 units, so a character outside the basic
// plane, such as an emoji, counts as two or more.
std::optional<QString> ChangePasswordSheet::newPasswordError(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("required");
    if (password.size() < 8)
        return QStringLiteral("minimum8Characters");
    return std::nullopt;
}

std::optional<QString> ChangePasswordSheet::confirmationError(const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return QStringLiteral("required");
    // An exact comparison, including case and blanks. The length is not tested again: "abc" typed
    // twice puts an error on the first field only.
    if (confirmation != password)
        return QStringLiteral("passwordsDoNotMatch");
    return std::nullopt;
}

void ChangePasswordSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are written into style sheets as fixed values, so they have to be computed again
    // when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        render();
}

void ChangePasswordSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    // Errors are stored as keys and translated on each render, so a visible error follows a change
    // of language. No key means no message, which clears the field's error.
    const auto message = [&](const std::optional<QString> &key) -> std::optional<QString> {
        return key ? std::optional(texts->text(*key)) : std::nullopt;
    };
    const KitColors colors = KitColors::of(this);
    title_->setText(texts->text(QStringLiteral("changePassword")));
    const QColor danger = colors.danger();
    errorBox_->setStyleSheet(
        QStringLiteral("QFrame#changePasswordErrorBox { background-color: %1; border-radius: 12px; }")
            .arg(colors.errorTint.name()));
    errorLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(danger.name()));
    errorLabel_->setText(message(errorKey_).value_or(QString()));
    errorBox_->setVisible(errorKey_.has_value());
    password_->setHint(texts->text(QStringLiteral("newPassword")));
    password_->setError(message(passwordErrorKey_));
    confirmation_->setHint(texts->text(QStringLiteral("confirmNewPassword")));
    confirmation_->setError(message(confirmationErrorKey_));
    button_->setLabel(texts->text(QStringLiteral("updatePassword")));
    button_->setBusy(saving_.isBusy());
}

bool ChangePasswordSheet::validate()
{
    // Both checks are run before the result is combined, so both fields can show an error after
    // one press. A check that passes also clears that field's earlier error.
    passwordErrorKey_ = newPasswordError(password_->text());
    confirmationErrorKey_ = confirmationError(confirmation_->text(), password_->text());
    return !passwordErrorKey_ && !confirmationErrorKey_;
}

QCoro::Task<void> ChangePasswordSheet::save()
{
    // The action claims saving_ for the length of the save. A second press while a request is
    // under way does not start, and returns before any state is touched.
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    if (!validate())
        co_return; // releasing the flag shows the errors
    // Clears the failure of an earlier attempt and draws that at once, so the old message is not
    // left standing during the new request.
    errorKey_.reset();
    render();
    // Read before the await, so the success message below needs nothing from the container
    // afterwards.
    const auto texts = container_->read(appLocalizationsProvider);
    bool failed = false;
    try {
        // Exactly as typed: a trailing blank belongs to the password.
        auto updating = container_->read(backendClientProvider)->auth().updatePassword(password_->text());
        co_await std::move(updating);
    } catch (...) {
        // Only the fact of failure is kept, so success and failure are both handled in one place
        // below.
        failed = true;
    }
    // Works on the sheet it is handed, not on this, because the widget may have gone during the
    // await. Setting the key is enough on failure: releasing the flag afterwards calls render,
    // which shows the box.
    action.forWidget([&](ChangePasswordSheet &sheet) {
        if (failed) {
            // The fixed text only; the service's own message is not shown.
            sheet.errorKey_ = QStringLiteral("failedToUpdatePassword");
            return;
        }
        // Outside a modal entry there is nothing to close and no host for the message. The message
        // goes first, while the entry that leads to the host is still open.
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet)) {
            entry->host()->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("passwordUpdated"))));
            entry->closeWith(true);
        }
    });
}

} // namespace zumbel

#include "moc_change_password_sheet.cpp"
