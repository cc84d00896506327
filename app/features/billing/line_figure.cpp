/*
 * Chooses the amount and the optional billed note of an invoice line from its status and payments.
 */
#include "app/features/billing/line_figure.h"

#include "app/l10n/app_localizations.h"
#include "shared/rand_format.h"

namespace zumbel {

LineFigure lineFigure(const FeeAssignmentWithDetails &line, const AppLocalizations &texts)
{
    const bool open = line.status() != FeeAssignmentStatus::paid && line.status() != FeeAssignmentStatus::cancelled;
    if (!open)
        return {formatRand(line.finalAmount()), QString()};
    // With 500 billed and 200 paid, amount is owed() and billedOf names the 500; with nothing
    // paid, billedOf stays empty.
    return {formatRand(line.owed()),
            line.paidCents() > 0 ? texts.format(QStringLiteral("invoiceTileBilledOf"),
                                                {{QStringLiteral("amount"), formatRand(line.finalAmount())}})
                                 : QString()};
}

} // namespace zumbel
