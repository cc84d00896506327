// The label of an allergy's severity, as the badges of the child profile, the
// log editor's medical banner and the family's medical summary show it.
#pragma once

#include "app/data/models/allergen_severity.h"

#include <QString>

namespace zumbel {

class AppLocalizations;

QString allergySeverityLabel(AllergenSeverity severity, const AppLocalizations &texts);

} // namespace zumbel
