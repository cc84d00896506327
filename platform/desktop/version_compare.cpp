/*
 * Orders two version texts part by part, split at dots, pluses and hyphens; the first pair that
 * differs decides.
 */
#include "platform/desktop/version_compare.h"

#include <QRegularExpression>
#include <QStringList>

namespace zumbel::platform::desktop {

namespace {

int comparePart(const QString &a, const QString &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const qulonglong aValue = a.toULongLong(&aNumber);
    const qulonglong bValue = b.toULongLong(&bNumber);
    if (aNumber && bNumber)
        return aValue < bValue ? -1 : (aValue > bValue ? 1 : 0);
    // A number ranks above text, so 1.0.1 is newer than 1.0.beta.
    if (aNumber != bNumber)
        return aNumber ? 1 : -1;
    // Text can give values other than -1 and 1, so callers should test only the sign.
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    static const QRegularExpression separators(QStringLiteral("[.+\\-]"));
    const QStringList aParts = a.trimmed().split(separators, Qt::SkipEmptyParts);
    const QStringList bParts = b.trimmed().split(separators, Qt::SkipEmptyParts);
    const qsizetype count = std::max(aParts.size(), bParts.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing part counts as 0, which makes 1.2 equal to 1.2.0. It also puts 1.2-beta below
        // 1.2, because "beta" is compared with "0" and text loses.
        const QString aPart = i < aParts.size() ? aParts[i] : QStringLiteral("0");
        const QString bPart = i < bParts.size() ? bParts[i] : QStringLiteral("0");
        if (const int order = comparePart(aPart, bPart); order != 0)
            return order;
    }
    return 0;
}

} // namespace zumbel::platform::desktop
