// Amounts in rand as the school's accounts show them: "R1 234,50" ("R"
// before the number, a decimal comma, a no-break space between thousands).
#pragma once

#include <QString>

namespace zumbel {

QString formatRand(double amount);

} // namespace zumbel
