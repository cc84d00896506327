// An invoice line's money in whole cents: the sibling discount rounded to the
// cent (halves up) and the total what the discount leaves of the base, so the
// breakdown always adds up. Generation writes this total, the detail shows it,
// and the stand-in computes its stored total the same way.
#pragma once

namespace zumbel {

struct LineAmounts {
    long long baseCents = 0;
    long long discountCents = 0;
    long long totalCents = 0;

    // discountPct in percent with at most two decimals, as stored.
    static LineAmounts of(double baseAmount, double discountPct);
    double total() const { return double(totalCents) / 100.0; }
    double discount() const { return double(discountCents) / 100.0; }
};

} // namespace zumbel
