/*
 * Turns invoice statuses and payment methods into localized names and colours, and dresses the
 * status badge with them. makeStatusBadge creates a pill without text; setStatusBadge then gives
 * it the text, background and label colour of one status. Nothing here keeps state, so a badge is
 * as current as its last setStatusBadge call and needs another one when the status or language
 * changes.
 */
#include "app/features/billing/invoice_labels.h"

#include "app/l10n/app_localizations.h"
#include "platform/ui/status_pill.h"

namespace zumbel {

QString localizedStatus(const AppLocalizations &texts, FeeAssignmentStatus status)
{
    switch (status) {
    case FeeAssignmentStatus::pending:
        return texts.text(QStringLiteral("invoiceStatusPending"));
    case FeeAssignmentStatus::paid:
        return texts.text(QStringLiteral("invoiceStatusPaid"));
    case FeeAssignmentStatus::partial:
        return texts.text(QStringLiteral("invoiceStatusPartial"));
    case FeeAssignmentStatus::overdue:
        return texts.text(QStringLiteral("invoiceStatusOverdue"));
    case FeeAssignmentStatus::cancelled:
        return texts.text(QStringLiteral("invoiceStatusCancelled"));
    }
    // Reached only by a value outside the enum; with no default in the switch, a compiler can warn
    // when a new status lacks a label.
    return {};
}

QString localizedPaymentMethod(const AppLocalizations &texts, PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return texts.text(QStringLiteral("paymentMethodCash"));
    case PaymentMethod::eft:
        return texts.text(QStringLiteral("paymentMethodEft"));
    case PaymentMethod::payfast:
        return texts.text(QStringLiteral("paymentMethodPayfast"));
    case PaymentMethod::other:
        return texts.text(QStringLiteral("paymentMethodOther"));
    }
    return {};
}

QColor statusLabelColor(FeeAssignmentStatus status)
{
    switch (status) {
    case FeeAssignmentStatus::pending:
        return {0xA5, 0xD4, 0xDC};
    case FeeAssignmentStatus::paid:
        return kInvoiceGreen;
    case FeeAssignmentStatus::partial:
        return kInvoiceAmber;
    case FeeAssignmentStatus::overdue:
        return kInvoiceRed;
    // Cancelled shares the grey below with a value outside the enum.
    case FeeAssignmentStatus::cancelled:
        break;
    }
    return {0x9E, 0x9E, 0x9E};
}

platform::ui::StatusPill *makeStatusBadge(QWidget *parent)
{
    return new platform::ui::StatusPill(QString(), kInvoiceGreen, parent);
}

void setStatusBadge(platform::ui::StatusPill *badge, const AppLocalizations &texts, FeeAssignmentStatus status)
{
    badge->setText(localizedStatus(texts, status));
    badge->setColor(bgColor(status));
    badge->setSolid(true, statusLabelColor(status));
}

} // namespace zumbel
