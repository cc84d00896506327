#include "shared/rand_format.h"

#include <QLocale>
#include <cmath>

namespace zumbel {

long long wholeCents(double amount)
{
    // std::llround rounds halves away from zero; QLocale alone would not say.
    return std::llround(amount * 100.0);
}

QString formatRand(double amount)
{
    const long long cents = wholeCents(amount);
    const double magnitude = static_cast<double>(cents < 0 ? -cents : cents) / 100.0;
    // en_ZA writes a negative amount in brackets; these screens want a minus sign.
    const QString text = QLocale(QStringLiteral("en_ZA")).toCurrencyString(magnitude, QStringLiteral("R"), 2);
    return cents < 0 ? QLatin1Char('-') + text : text;
}

} // namespace zumbel
