// Amounts in rand as every billing screen shows them: "R1 234,50", a no-break
// space between thousands, two decimals after a comma, "-R50,00" below zero.
#pragma once

#include <QString>

namespace zumbel {

// Rounds to the cent half away from zero first.
QString formatRand(double amount);

} // namespace zumbel
