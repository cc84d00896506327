/*
 * Takes one payment for one invoice line through a form in a modal sheet. The constructor builds
 * the fields, and render() fills in texts, colours and the chosen method; it runs again when the
 * watcher fires, when a method is picked and when the saving flag changes. submit() validates the
 * amount, takes the saving flag, asks about an overpayment and then hands the payment to the
 * repository. Success closes the sheet, while a failure shows an error bar and leaves the form as
 * it was. Both outcomes pass through the action, since the sheet may be gone by the time an
 * awaited call returns.
 */
#include "app/features/billing/record_payment_sheet.h"

#include "app/core/widgets/error_bar.h"
#include "app/core/widgets/labeled_field.h"
#include "app/core/widgets/theme_colors.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/invoice_labels.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/uuid.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/field_prefix.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/rand_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zumbel {

using namespace platform::state;

namespace {

// PayFast is never recorded by hand.
const QList<PaymentMethod> kMethods = {PaymentMethod::cash, PaymentMethod::eft, PaymentMethod::other};

// Turns a blank field into no value, so the repository is not given an empty or all-space string
// for notes or reference.
std::optional<QString> trimmedOrNone(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

// The payment id is drawn once here and not in submit(), so a second press after a failure carries
// the same id. remainingCents may be negative; the places that use it clamp it to 0.
RecordPaymentSheet::RecordPaymentSheet(ProviderContainer &container, FeeAssignmentWithDetails line,
                                       long long remainingCents, QWidget *parent)
    : RenderedWidget(parent), container_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); })), line_(std::move(line)),
      remainingCents_(remainingCents), paymentId_(platform::core::newUuidV4()),
      scaffold_(this, {.titleName = QStringLiteral("paymentSheetTitle")})
{
    setObjectName(QStringLiteral("recordPaymentSheet"));
    QWidget *form = scaffold_.form();
    QVBoxLayout *column = scaffold_.column();
    title_ = scaffold_.title();
    subtitle_ = new platform::ui::TextLabel(form);
    subtitle_->setObjectName(QStringLiteral("paymentSheetLine"));
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    total_ = new platform::ui::TextLabel(form);
    total_->setObjectName(QStringLiteral("paymentSheetTotal"));
    column->addWidget(total_);
    remaining_ = new platform::ui::TextLabel(form);
    remaining_->setObjectName(QStringLiteral("paymentSheetRemaining"));
    column->addWidget(remaining_);

    amount_ = new QLineEdit(form);
    amount_->setObjectName(QStringLiteral("paymentAmount"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Cents become an amount with two decimals: 12345 gives "123.45". With nothing left to pay the
    // field starts as "0.00", which parseAmount() rejects, so an amount has to be typed.
    // QString::number writes a point whatever the locale, and parseAmount() reads that.
    amount_->setText(QString::number(double(std::max(remainingCents_, 0LL)) / 100.0, 'f', 2));
    amountPrefix_ = new platform::ui::FieldPrefix(amount_);
    amountField_ = new LabeledField(QStringLiteral("paymentAmountField"), amount_, form);
    column->addWidget(amountField_);

    auto *methodRow = new QHBoxLayout;
    methodRow->setSpacing(8);
    for (PaymentMethod method : kMethods) {
        auto *chip = new QPushButton(form);
        chip->setObjectName(QStringLiteral("paymentMethod_") + wireString(method));
        chip->setCheckable(true);
        chip->setMinimumHeight(44);
        chip->setCursor(Qt::PointingHandCursor);
        // A click on a checkable button toggles it first, so pressing the chosen method would
        // switch it off. render() sets each chip from method_ again, which keeps exactly one
        // checked.
        connect(chip, &QPushButton::clicked, this, [this, method] {
            method_ = method;
            render();
        });
        // Appended in the order of kMethods, because render() pairs methods_[i] with kMethods[i].
        methods_ << chip;
        methodRow->addWidget(chip, 1);
    }
    column->addLayout(methodRow);

    reference_ = new QLineEdit(form);
    reference_->setObjectName(QStringLiteral("paymentReference"));
    referenceField_ = new LabeledField(QStringLiteral("paymentReferenceField"), reference_, form);
    column->addWidget(referenceField_);
    notes_ = new QLineEdit(form);
    notes_->setObjectName(QStringLiteral("paymentNotes"));
    notesField_ = new LabeledField(QStringLiteral("paymentNotesField"), notes_, form);
    column->addWidget(notesField_);

    scaffold_.addSubmit(QStringLiteral("paymentSubmit"), saving_, [this] { submit(); });
    // Runs only now because render() touches the labels, fields and chips created above.
    render();
}

QCoro::Task<void> RecordPaymentSheet::open(ProviderContainer *container, platform::ui::WindowHost *host,
                                           FeeAssignmentWithDetails line, long long remainingCents)
{
    auto *sheet = new RecordPaymentSheet(*container, std::move(line), remainingCents);
    platform::ui::SheetOptions options;
    // Tall enough for the whole form over the keyboard-free desktop window.
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.92;
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    // Waits for the sheet to finish. Its bool result is dropped, so the caller does not learn
    // whether a payment was saved.
    co_await std::move(showing);
}

// "12,50" and "12.50" both give 12.5. "1,234.50" ends up with two points and is refused, so
// thousands separators are not accepted; "0" and "-5" are refused as well.
std::optional<double> RecordPaymentSheet::parseAmount(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    // toDouble also reads "inf" and "nan"; neither is an amount.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

QCoro::Task<bool> RecordPaymentSheet::confirmOverpayment(long long overCents)
{
    auto *host = platform::ui::WindowHost::of(this);
    // Without a window there is nowhere to ask, and the answer counts as no, so the payment is not
    // sent.
    if (!host)
        co_return false;
    // Uses read, as the other handlers do; watch is kept for render().
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("invoiceOverpayTitle"));
    request.message = texts->format(QStringLiteral("invoiceOverpayMessage"),
                                    {{QStringLiteral("amount"), formatRand(double(overCents) / 100.0)}});
    request.confirmLabel = texts->text(QStringLiteral("invoiceOverpayConfirm"));
    request.cancelLabel = texts->text(QStringLiteral("cancel"));
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool yes = co_await std::move(asking);
    co_return yes;
}

void RecordPaymentSheet::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto t = [&texts](const char *key) { return texts->text(QString::fromLatin1(key)); };
    const auto colors = themeColors(this);
    title_->setText(t("invoiceRecordPayment"));
    restyle(title_, QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(colors.textPrimary.name()));
    subtitle_->setText(line_.childFullName() + QStringLiteral(" · ") + line_.feeName());
    restyle(subtitle_, QStringLiteral("color: %1; font-size: 14px;").arg(colors.textSecondary.name()));
    // "Total due" is what the line billed, as on the invoice page; what is
    // still owed once part of it is paid is "remaining", as there.
    total_->setText(texts->format(QStringLiteral("invoiceTotalDueAmount"),
                                  {{QStringLiteral("amount"), formatRand(line_.finalAmount())}}));
    restyle(total_, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(kInvoiceGreen.name()));
    // An overpaid line has a negative remainder, which is shown as 0.
    const long long remaining = std::max(remainingCents_, 0LL);
    // Shown only when something has been paid. With 500.00 billed, 30000 cents remaining is shown,
    // while 50000 would repeat the total and is hidden.
    remaining_->setVisible(remaining < wholeCents(line_.finalAmount()));
    remaining_->setText(texts->format(QStringLiteral("invoiceRemaining"),
                                      {{QStringLiteral("amount"), formatRand(double(remaining) / 100.0)}}));
    restyle(remaining_, QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(colors.textPrimary.name()));
    amountField_->setLabel(t("invoiceAmountReceived"));
    amountPrefix_->setPrefix(t("invoiceAmountPrefix"));
    referenceField_->setLabel(t("invoiceReferenceOptional"));
    reference_->setPlaceholderText(t("invoiceReferenceHint"));
    notesField_->setLabel(t("invoiceNotesOptional"));
    const QString chipStyle = QStringLiteral(
                                  "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; "
                                  "padding: 8px; font-weight: 600; } QPushButton:checked { border: 2px solid %4; "
                                  "background: %5; }")
                                  .arg(colors.inputFill.name(), colors.textPrimary.name(), colors.border.name(),
                                       kInvoiceGreen.name(),
                                       platform::ui::withOpacity(kInvoiceGreen, 0.2).name(QColor::HexArgb));
    for (int i = 0; i < methods_.size(); ++i) {
        platform::ui::setButtonText(methods_[i], localizedPaymentMethod(*texts, kMethods[i]));
        // setChecked() does not emit clicked, so this cannot call render() again through the
        // chip's handler.
        methods_[i]->setChecked(kMethods[i] == method_);
        restyle(methods_[i], chipStyle);
    }
    scaffold_.renderSubmit(t("invoiceRecordPayment"));
}

// Puts its verdict on the amount field and reads it back from there. Blank text gives the
// "required" message, text such as "abc" or "0" gives the "valid amount" one, and a good amount
// clears an earlier error.
bool RecordPaymentSheet::validate()
{
    const auto texts = container_->read(appLocalizationsProvider);
    if (amount_->text().trimmed().isEmpty())
        amountField_->setError(texts->text(QStringLiteral("required")));
    else
        amountField_->setError(parseAmount(amount_->text()) ? QString()
                                                            : texts->text(QStringLiteral("invoiceEnterValidAmount")));
    return amountField_->error().isEmpty();
}

QCoro::Task<void> RecordPaymentSheet::submit()
{
    if (!validate())
        co_return;
    // Created after validate(), so a rejected amount never takes the saving flag. If the action
    // does not start, nothing is sent for this press.
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return;
    // validate() has just accepted this same text with no suspension in between, so the fallback
    // of 0 is not reached.
    const double amount = parseAmount(amount_->text()).value_or(0);
    // Compared in whole cents to avoid floating-point differences. Paying 250.50 with 20000 cents
    // remaining gives 25050 - 20000 = 5050 over; with nothing remaining, the whole amount is over.
    const long long over = wholeCents(amount) - std::max(remainingCents_, 0LL);
    if (over > 0) {
        auto asking = confirmOverpayment(over);
        const bool confirmed = co_await std::move(asking);
        // The flag stays held while the question is open; a no frees it.
        if (!confirmed || !action.widget())
            co_return;
    }
    std::shared_ptr<BillingRepository> repository = action.container()->read(billingRepositoryProvider);
    try {
        // Notes come before the reference here, the reverse of the form. Both have the same type,
        // so swapping them would still compile.
        auto recording = repository->recordPayment(line_.id(), method_, trimmedOrNone(notes_),
                                                   trimmedOrNone(reference_), amount, line_.finalAmount(), paymentId_);
        co_await std::move(recording);
    } catch (...) {
        // The exception is captured by value, so the handler holds it whenever it runs. The sheet
        // stays open with its fields and payment id kept for another try.
        action.forWidget([failure = std::current_exception()](RecordPaymentSheet &sheet) {
            const auto texts = sheet.container_->read(appLocalizationsProvider);
            showCreateErrorBar(&sheet, *texts, failure, texts->text(QStringLiteral("invoiceRecordPayment")));
        });
        co_return;
    }
    action.forWidget([](RecordPaymentSheet &sheet) {
        // Outside a modal there is no enclosing entry, and then nothing is closed.
        if (auto *entry = platform::ui::ModalEntry::enclosing(&sheet))
            entry->closeWith(true);
    });
}

} // namespace zumbel

#include "moc_record_payment_sheet.cpp"
