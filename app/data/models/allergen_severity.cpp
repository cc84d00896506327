/*
 * Converts allergy severities to and from their stored text through one table.
 */
#include "app/data/models/allergen_severity.h"

#include "app/data/models/enum_names.h"

namespace zumbel {
namespace {

// The rows carry no enum value, so their order must stay that of AllergenSeverity's enumerators.
constexpr std::array<enum_names::Names, 4> names{
    {{"mild", "mild"}, {"moderate", "moderate"}, {"severe", "severe"}, {"anaphylactic", "anaphylactic"}}};

} // namespace

QString wireString(AllergenSeverity value)
{
    return enum_names::wire(names, value);
}

AllergenSeverity allergenSeverityFromString(const QString &text)
{
    return enum_names::lookup<AllergenSeverity>(names, text, Qt::CaseInsensitive).value_or(AllergenSeverity::mild);
}

} // namespace zumbel
