// The amount a screen shows for an invoice line, the same on every screen
// that lists lines: the invoice list and detail, the overdue list and the
// family page.
#pragma once

#include "app/data/models/fee_assignment_with_details.h"

#include <QString>

namespace zumbel {

class AppLocalizations;

// An open line shows what is still owed on it and, once part of it is paid,
// "of" what it billed; a paid or cancelled line shows what it billed.
struct LineFigure {
    QString amount;
    QString billedOf; // empty unless part of an open line is paid
};
LineFigure lineFigure(const FeeAssignmentWithDetails &line, const AppLocalizations &texts);

} // namespace zumbel
