// Labels and colours of invoice lines shared by the invoice list and the
// invoice detail: the status names, the payment method names, and the
// status badge (the status's label colour on its badge background).
#pragma once

#include "app/data/models/billing_enums.h"

#include <QColor>
#include <QString>

class QWidget;

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class StatusPill;
}

inline const QColor kInvoiceGreen{0x9D, 0xC4, 0x9C};
inline const QColor kInvoiceRed{0xE7, 0x9A, 0x9A};
inline const QColor kInvoiceAmber{0xF5, 0xC4, 0x30};

QString localizedStatus(const AppLocalizations &texts, FeeAssignmentStatus status);
QString localizedPaymentMethod(const AppLocalizations &texts, PaymentMethod method);

// The colour a status's label and icon are drawn in.
QColor statusLabelColor(FeeAssignmentStatus status);

// A small rounded badge: localizedStatus in statusLabelColor on bgColor.
platform::ui::StatusPill *makeStatusBadge(QWidget *parent);
void setStatusBadge(platform::ui::StatusPill *badge, const AppLocalizations &texts, FeeAssignmentStatus status);

} // namespace zumbel
