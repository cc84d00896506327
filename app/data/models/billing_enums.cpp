/*
 * Translates the billing enumerations to and from the text the backend stores, and picks a badge
 * colour for each assignment status. Each enumeration has its own table, which serves both
 * directions: writing goes from value to text, reading from text to value. Reading ends in a
 * default value when the table has no match, so callers get a usable enumerator for any input.
 */
#include "app/data/models/billing_enums.h"

#include "app/data/models/enum_names.h"

namespace zumbel {
namespace {

using enum_names::Names;

// The rows hold no enum value, so position ties them to the enumerators. A new enumerator needs
// its row at the same place in the table.
constexpr std::array<Names, 2> typeNames{{{"recurring", "recurring"}, {"once_off", "onceOff"}}};
// "once_off" is third here and second in typeNames, because FeeCategory has extra before it.
constexpr std::array<Names, 3> categoryNames{{{"tuition", "tuition"}, {"extra", "extra"}, {"once_off", "onceOff"}}};
constexpr std::array<Names, 5> statusNames{{{"pending", "pending"},
                                            {"paid", "paid"},
                                            {"partial", "partial"},
                                            {"overdue", "overdue"},
                                            {"cancelled", "cancelled"}}};
constexpr std::array<Names, 4> methodNames{
    {{"cash", "cash"}, {"eft", "eft"}, {"payfast", "payfast"}, {"other", "other"}}};

} // namespace

QString wireString(FeeType value)
{
    return enum_names::wire(typeNames, value);
}
QString wireString(FeeCategory value)
{
    return enum_names::wire(categoryNames, value);
}
QString wireString(FeeAssignmentStatus value)
{
    return enum_names::wire(statusNames, value);
}
QString wireString(PaymentMethod value)
{
    return enum_names::wire(methodNames, value);
}

FeeType feeTypeFromString(const std::optional<QString> &text)
{
    // Missing and unknown text both end in the same default, so the caller cannot tell them apart
    // from a stored "recurring".
    return enum_names::lookup<FeeType>(typeNames, text).value_or(FeeType::recurring);
}

FeeCategory feeCategoryFromString(const std::optional<QString> &text)
{
    return enum_names::lookup<FeeCategory>(categoryNames, text).value_or(FeeCategory::tuition);
}

FeeAssignmentStatus feeAssignmentStatusFromString(const std::optional<QString> &text)
{
    return enum_names::lookup<FeeAssignmentStatus>(statusNames, text).value_or(FeeAssignmentStatus::pending);
}

PaymentMethod paymentMethodFromString(const std::optional<QString> &text)
{
    return enum_names::lookup<PaymentMethod>(methodNames, text).value_or(PaymentMethod::eft);
}

QColor bgColor(FeeAssignmentStatus status)
{
    switch (status) {
    case FeeAssignmentStatus::pending:
        return QColor(0xE6, 0xF7, 0xF9);
    case FeeAssignmentStatus::paid:
        return QColor(0xE8, 0xF5, 0xE8);
    case FeeAssignmentStatus::partial:
        return QColor(0xFF, 0xF3, 0xC4);
    case FeeAssignmentStatus::overdue:
        return QColor(0xFF, 0xEB, 0xEB);
    case FeeAssignmentStatus::cancelled:
        return QColor(0xF5, 0xF5, 0xF5);
    }
    // Reached only when status holds a number outside the enumerators, for instance after a cast;
    // the result is then an invalid QColor.
    return {};
}

} // namespace zumbel
