/*
 * Shows a family's two codes with buttons to copy both, edit the debtor code and regenerate the
 * family code. setCodes() brings in the codes and the family id, and the buttons work on those
 * held values. Both changes are coroutines that ask in a dialog and write through the billing
 * repository. They leave the held codes alone, so a new code appears when setCodes() is called
 * again. The card may go away while a dialog or write is pending, so whatever is needed after a
 * wait is copied or guarded beforehand.
 */
#include "app/features/families/family_codes_card.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/theme_colors.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/families/families_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/backend/backend_client.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/text_prompt_dialog.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {

// Leaves the button without an icon. restyleCard() picks it from the end of the object name, so
// the name given here decides the picture.
QToolButton *iconButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

FamilyCodesCard::FamilyCodesCard(ProviderContainer &container, QWidget *parent) : QFrame(parent), container_(&container)
{
    setObjectName(QStringLiteral("familyCodesCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 8, 10);
    column->setSpacing(8);

    // Builds one row of icon, label and code, sets the caller's pointers through the references
    // and returns the row's layout so that buttons can be added at its end. The prefix forms the
    // object names: "debtorCode" gives "debtorCodeIcon" and "debtorCodeText".
    const auto codeRow = [this, column](QWidget *&row, QLabel *&label, QLabel *&code, const QString &prefix) {
        row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new platform::ui::TextLabel(row);
        // restyleCard() finds the icon by this name and uses the result without a null check, so
        // the two must change together.
        icon->setObjectName(prefix + QStringLiteral("Icon"));
        line->addWidget(icon);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        label = new platform::ui::TextLabel(row);
        code = new platform::ui::TextLabel(row);
        code->setObjectName(prefix + QStringLiteral("Text"));
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
        texts->addWidget(code);
        line->addLayout(texts, 1);
        column->addWidget(row);
        return line;
    };
    // The order of these calls is the order on screen: debtor row, divider, family row.
    QHBoxLayout *debtorLine = codeRow(debtorRow_, debtorLabel_, debtorCodeText_, QStringLiteral("debtorCode"));
    editDebtor_ = iconButton(QStringLiteral("debtorCodeEdit"), debtorRow_);
    auto *copyDebtor = iconButton(QStringLiteral("debtorCodeCopy"), debtorRow_);
    debtorLine->addWidget(editDebtor_);
    debtorLine->addWidget(copyDebtor);
    divider_ = new QFrame(this);
    divider_->setObjectName(QStringLiteral("familyCodesDivider"));
    divider_->setFixedHeight(1);
    column->addWidget(divider_);
    QHBoxLayout *familyLine = codeRow(familyRow_, familyLabel_, familyCodeText_, QStringLiteral("familyCode"));
    regen_ = iconButton(QStringLiteral("familyCodeRegenerate"), familyRow_);
    auto *copyFamily = iconButton(QStringLiteral("familyCodeCopy"), familyRow_);
    familyLine->addWidget(regen_);
    familyLine->addWidget(copyFamily);

    connect(editDebtor_, &QToolButton::clicked, this, [this] { editDebtorCode(); });
    connect(copyDebtor, &QToolButton::clicked, this, [this] { copy(true); });
    connect(regen_, &QToolButton::clicked, this, [this] { regenerate(); });
    connect(copyFamily, &QToolButton::clicked, this, [this] { copy(false); });
    restyleCard();
}

// Each row shows only when its code is present, and the divider only between two visible rows.
// With a debtor code and no family code, the debtor row stands alone without a line under it.
void FamilyCodesCard::setCodes(const std::optional<QString> &familyCode, const std::optional<QString> &debtorCode,
                               const QString &familyId)
{
    familyCode_ = familyCode;
    debtorCode_ = debtorCode;
    familyId_ = familyId;
    debtorRow_->setVisible(debtorCode.has_value());
    divider_->setVisible(debtorCode.has_value() && familyCode.has_value());
    familyRow_->setVisible(familyCode.has_value());
    debtorCodeText_->setText(debtorCode.value_or(QString()));
    familyCodeText_->setText(familyCode.value_or(QString()));
    restyleCard();
}

void FamilyCodesCard::restyleCard()
{
    const auto colors = themeColors(this);
    // Read once and not watched; the LanguageChange event in changeEvent() is what brings new
    // texts in.
    const auto texts = container_->read(appLocalizationsProvider);
    restyle(this,
            QStringLiteral("#familyCodesCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                .arg(colors.surface.name(), colors.border.name()));
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(colors.border.name()));
    const QString small = QStringLiteral("font-size: 11px; color: %1;").arg(colors.textSecondary.name());
    restyle(debtorLabel_, small);
    restyle(familyLabel_, small);
    restyle(debtorCodeText_,
            QStringLiteral("font-size: 22px; font-weight: 900; letter-spacing: 2px; color: %1;")
                .arg(colors.textPrimary.name()));
    restyle(familyCodeText_, QStringLiteral("font-size: 20px; font-weight: 900; letter-spacing: 3px; color: #6B9E6A;"));
    debtorLabel_->setText(texts->text(QStringLiteral("debtorCode")));
    familyLabel_->setText(texts->text(QStringLiteral("familyCodeShare")));
    findChild<QLabel *>(QStringLiteral("debtorCodeIcon"))
        ->setPixmap(KitIcons::pixmap(QStringLiteral("sell"), 22, colors.textSecondary));
    findChild<QLabel *>(QStringLiteral("familyCodeIcon"))
        ->setPixmap(KitIcons::pixmap(QStringLiteral("link"), 22, QColor(0x6B, 0x9E, 0x6A)));
    editDebtor_->setToolTip(texts->text(QStringLiteral("editDebtorCodeTip")));
    regen_->setToolTip(texts->text(QStringLiteral("generateNewCode")));
    // Goes by the name's ending: "debtorCodeEdit" gets the pencil, both names ending in "Copy" the
    // copy icon, and whatever is left, here "familyCodeRegenerate", the refresh icon. A new button
    // with another ending would also get refresh.
    for (auto *button : findChildren<QToolButton *>()) {
        const QString name = button->objectName();
        const QString icon = name.endsWith(QStringLiteral("Copy")) ? QStringLiteral("content_copy")
            : name.endsWith(QStringLiteral("Edit"))                ? QStringLiteral("edit")
                                                                   : QStringLiteral("refresh");
        button->setIcon(KitIcons::icon(icon, 20, colors.textSecondary));
    }
}

void FamilyCodesCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The labels and tooltips are set in restyleCard() as well, so a language change needs it as
    // much as a palette change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        restyleCard();
}

void FamilyCodesCard::copy(bool debtor)
{
    // Takes the held code and not the label's text. If that code is missing, the clipboard keeps
    // what it had.
    const std::optional<QString> &code = debtor ? debtorCode_ : familyCode_;
    if (!code)
        return;
    QApplication::clipboard()->setText(*code);
    // Copying doesn't depend on the window host; without one just the message is left out.
    if (auto *host = platform::ui::WindowHost::of(this)) {
        const auto texts = container_->read(appLocalizationsProvider);
        host->showMessage(platform::ui::MessageBarRequest(
            texts->text(debtor ? QStringLiteral("debtorCodeCopied") : QStringLiteral("familyCodeCopied")),
            std::chrono::seconds(2)));
    }
}

// Asks for confirmation, then has the repository make a new family code. After the first co_await
// no member is touched: the container and the card are reached through action, the rest through
// locals in the coroutine's frame.
QCoro::Task<void> FamilyCodesCard::regenerate()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    // Copied before the dialog opens, as setCodes() may put another family into the card
    // meanwhile. The code replaced is that of the family the user was asked about.
    const QString familyId = familyId_;
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("regenerateCodeTitle"));
    request.message = texts->text(QStringLiteral("regenerateCodeWarning"));
    request.confirmLabel = texts->text(QStringLiteral("regenerate"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    // A refusal ends it here. The container is looked at after the answer, since it may have gone
    // while the dialog was open.
    if (!co_await std::move(asking) || !action.container())
        co_return;
    try {
        auto calling = action.container()->read(billingRepositoryProvider)->regenerateFamilyCode(familyId);
        co_await std::move(calling);
    } catch (...) {
        // The exception is taken while the catch block is running, the one place where
        // current_exception() still gives it, and is held by value in the lambda.
        action.forWidget([&texts, failure = std::current_exception()](FamilyCodesCard &card) {
            showErrorBar(&card, *texts, failure);
        });
        co_return;
    }
    // The window is looked up again from the card; the host pointer from the start is not used
    // after the waits.
    action.forWidget([&texts](FamilyCodesCard &card) {
        if (auto *window = platform::ui::WindowHost::of(&card))
            window->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("newFamilyCodeGenerated"))));
    });
}

namespace {

// The prompt's save: the dialog waits for it and stays open on a failure.
QCoro::Task<bool> writeDebtorCode(QPointer<ProviderContainer> container, QPointer<platform::ui::WindowHost> host,
                                  std::shared_ptr<const AppLocalizations> texts, QString familyId, QString code)
{
    // The parameters are taken by value so that the coroutine's frame owns them through the wait.
    // The two QPointers turn null if their objects are destroyed.
    try {
        // Getting the container is inside the try too, so a failure there ends in false just like
        // a failed write.
        auto writing =
            platform::state::alive(container).read(billingRepositoryProvider)->updateDebtorCode(familyId, code);
        co_await std::move(writing);
    } catch (...) {
        // The window may have closed during the write; then the result is still false, but no
        // message is shown.
        if (host)
            host->showMessage(platform::ui::MessageBarRequest(errorMessage(*texts, std::current_exception())));
        co_return false;
    }
    co_return true;
}

} // namespace

// Opens a prompt that holds the present debtor code. The saving happens inside the prompt, through
// acceptAsync, so nothing is left to do when it closes and its answer is not used.
QCoro::Task<void> FamilyCodesCard::editDebtorCode()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    const QString familyId = familyId_;
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::TextPromptRequest request;
    request.title = texts->text(QStringLiteral("editDebtorCodeTitle"));
    request.label = texts->text(QStringLiteral("debtorCodeField"));
    request.hint = texts->text(QStringLiteral("debtorCodeHint"));
    // Without a debtor code the field starts empty.
    request.initialText = debtorCode_.value_or(QString());
    request.confirmLabel = texts->text(QStringLiteral("save"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    // Captures guarded pointers and copies, not the card, so saving works even if the card is
    // gone. The lambda is no coroutine itself: it passes its captures on by value, so the running
    // write doesn't lean on the lambda's own lifetime.
    request.acceptAsync = [container = QPointer<ProviderContainer>(container_), host = QPointer(host), texts, familyId](
                              const QString &code) { return writeDebtorCode(container, host, texts, familyId, code); };
    auto asking = platform::ui::TextPromptDialog::ask(host, request);
    co_await std::move(asking);
}

} // namespace zumbel::families

#include "moc_family_codes_card.cpp"
