#include "shared/rand_format.h"

#include <cmath>

namespace zumbel {

QString formatRand(double amount)
{
    const qint64 cents = std::llround(std::fabs(amount) * 100.0);
    QString whole = QString::number(cents / 100);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QChar(0x00A0));
    const QString sign = amount < 0 && cents > 0 ? QStringLiteral("-") : QString();
    return sign + QStringLiteral("R") + whole + QLatin1Char(',') +
        QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace zumbel
