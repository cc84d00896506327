#include "app/data/models/line_amounts.h"

#include "shared/rand_format.h"

#include <cmath>

namespace zumbel {

LineAmounts LineAmounts::of(double baseAmount, double discountPct)
{
    LineAmounts amounts;
    amounts.baseCents = wholeCents(baseAmount);
    // Hundredths of a percent make the product exact in integers.
    const long long pctHundredths = std::llround(discountPct * 100.0);
    amounts.discountCents = (amounts.baseCents * pctHundredths + 5000) / 10000;
    amounts.totalCents = amounts.baseCents - amounts.discountCents;
    return amounts;
}

} // namespace zumbel
