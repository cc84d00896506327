// The enumerations of fee billing, with the wire strings the backend stores.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace zumbel {

enum class FeeType { recurring, onceOff };
enum class FeeCategory { tuition, extra, onceOff };
enum class FeeAssignmentStatus { pending, paid, partial, overdue, cancelled };
enum class PaymentMethod { cash, eft, payfast, other };

QString wireString(FeeType value);
QString wireString(FeeCategory value);
QString wireString(FeeAssignmentStatus value);
QString wireString(PaymentMethod value);

// Exact matches; absent or any other text gives the fallback.
FeeType feeTypeFromString(const std::optional<QString> &text); // recurring
FeeCategory feeCategoryFromString(const std::optional<QString> &text); // tuition
FeeAssignmentStatus feeAssignmentStatusFromString(const std::optional<QString> &text); // pending
PaymentMethod paymentMethodFromString(const std::optional<QString> &text); // eft

// The status badge's background.
QColor bgColor(FeeAssignmentStatus status);

} // namespace zumbel
