// How severe a child's allergy is.
#pragma once

#include <QString>

namespace zumbel {

enum class AllergenSeverity { mild, moderate, severe, anaphylactic };

QString wireString(AllergenSeverity value);
// Matched without regard to case, so "Severe" still raises the allergy alert;
// any other text reads as mild.
AllergenSeverity allergenSeverityFromString(const QString &text);

} // namespace zumbel
