/*
 * Shows one staff invite code as a card and lets the user copy or revoke it. The constructor
 * builds the widgets once; setRow() then stores the JSON row and fills in the texts, colours and
 * expiry, and can be called again with a newer row. Both buttons work on that stored row through
 * code(), so setRow() has to come first. Revoking is a coroutine that asks for confirmation and
 * then calls the staff repository; it leaves the card's own widgets as they are.
 */
#include "app/features/admin/invite_code_card.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/staff_labels.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {
// One tone for the revoke icon, the confirm button and an expiry line that is running out.
const QColor kWarning(0xE7, 0x9A, 0x9A);
// In decimal this is 157, 196, 156, the colour setRow() writes into the rgba() behind the key
// icon, so the two have to change together.
const QColor kBrand(0x9D, 0xC4, 0x9C);
} // namespace

InviteCodeCard::InviteCodeCard(ProviderContainer &container, QWidget *parent) : QFrame(parent), container_(&container)
{
    setObjectName(QStringLiteral("inviteCodeCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    icon_ = new platform::ui::TextLabel(this);
    icon_->setFixedSize(40, 40);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    code_ = new platform::ui::TextLabel(this);
    code_->setObjectName(QStringLiteral("inviteCode"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    mono.setPointSizeF(13);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    code_->setFont(mono);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(code_);
    role_ = new platform::ui::TextLabel(this);
    role_->setObjectName(QStringLiteral("inviteCodeRole"));
    column->addWidget(role_);
    expiry_ = new platform::ui::TextLabel(this);
    expiry_->setObjectName(QStringLiteral("inviteCodeExpiry"));
    column->addWidget(expiry_);
    row->addLayout(column, 1);
    copy_ = new QToolButton(this);
    copy_->setObjectName(QStringLiteral("inviteCodeCopy"));
    copy_->setAutoRaise(true);
    copy_->setIconSize(QSize(20, 20));
    row->addWidget(copy_);
    revoke_ = new QToolButton(this);
    revoke_->setObjectName(QStringLiteral("inviteCodeRevoke"));
    revoke_->setAutoRaise(true);
    revoke_->setIconSize(QSize(20, 20));
    // Set once here because its colour is fixed; the copy icon takes its tint from the theme and
    // waits for setRow().
    revoke_->setIcon(KitIcons::icon(QStringLiteral("delete_outline"), 20, kWarning));
    row->addWidget(revoke_);
    connect(copy_, &QToolButton::clicked, this, [this] { copy(); });
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(revoke_, &QToolButton::clicked, this, [this] { confirmRevoke(); });
}

// Empty before the first setRow() and for a row in which rowText finds no code.
QString InviteCodeCard::code() const
{
    return rowText(row_, QStringLiteral("code")).value_or(QString());
}

void InviteCodeCard::setRow(const QJsonObject &row, const AppLocalizations &texts)
{
    row_ = row;
    const ZumbelAdaptiveColors colors = themeColors(this);
    // The rule is bound to the object name, which keeps the border and background off the child
    // labels. The name must be final by now, as renaming the card later would leave the rule
    // matching nothing.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                      .arg(objectName(), colors.surface.name(), colors.border.name()));
    icon_->setPixmap(KitIcons::pixmap(QStringLiteral("vpn_key"), 20, kBrand.darker(130)));
    icon_->setStyleSheet(QStringLiteral("background: rgba(157,196,156,0.18); border-radius: 10px;"));
    copy_->setIcon(KitIcons::icon(QStringLiteral("content_copy"), 20, colors.textSecondary));
    code_->setText(code());
    code_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    QString roleLine = localizedRole(texts, rowText(row, QStringLiteral("role")).value_or(QString()));
    if (const auto email = rowText(row, QStringLiteral("invited_email")))
        roleLine += QStringLiteral(" · ") + *email;
    role_->setText(roleLine);
    role_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    const std::optional<qint64> days = daysLeft(row, QDateTime::currentDateTime());
    // Without a day count the line is hidden and its old text stays unseen.
    expiry_->setVisible(days.has_value());
    if (days) {
        expiry_->setText(expiryLine(texts, *days));
        // One day or less counts as urgent: 1 gives kWarning, 2 gives the hint colour.
        const QColor tone = *days <= 1 ? kWarning : colors.textHint;
        expiry_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(tone.name()));
        expiry_->setProperty("warning", *days <= 1);
    }
}

void InviteCodeCard::copy()
{
    // Done before the host is looked up, so a card without a window host still copies and only
    // skips the message.
    QGuiApplication::clipboard()->setText(code());
    const auto texts = container_->read(appLocalizationsProvider);
    if (auto *host = platform::ui::WindowHost::of(this))
        host->showMessage(
            platform::ui::MessageBarRequest(texts->text(QStringLiteral("staffCopied")), std::chrono::seconds(1)));
}

QCoro::Task<void> InviteCodeCard::confirmRevoke()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    // Taken before the first co_await: the card may hold another row, or be gone, once the dialog
    // is answered, and the code revoked must be the one asked about.
    const QString code = this->code();
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("staffRevokeTitle"));
    request.message = texts->text(QStringLiteral("staffRevokeMessage"));
    request.confirmLabel = texts->text(QStringLiteral("staffRevoke"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    request.confirmStyle = platform::ui::ActionStyle::Destructive;
    request.confirmColor = kWarning;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !action.container())
        co_return;
    try {
        auto revoking = action.container()->read(staffRepositoryProvider)->revokeStaffInviteCode(code);
        co_await std::move(revoking);
    } catch (...) {
        // Not reported: the card stays until the list reads it gone.
    }
}

} // namespace zumbel

#include "moc_invite_code_card.cpp"
