// Amounts in rand as every billing screen shows them: "R1 234,50", a no-break
// space between thousands, two decimals after a comma, "-R50,00" below zero.
#pragma once

#include <QString>

namespace zumbel {

// Whole cents, halves rounded away from zero. Amounts are compared and added
// in cents so that 20.20 + 10.10 + 30.30 settles a line of 60.60.
long long wholeCents(double amount);

// Rounds to the cent half away from zero first.
QString formatRand(double amount);

} // namespace zumbel
