/*
 * Turns counts and names into short display strings; the two text helpers check for empty input
 * first and change only the first character.
 */
#include "app/features/families/family_texts.h"

#include "app/l10n/app_localizations.h"

namespace zumbel::families {

QString countsLine(const AppLocalizations &texts, int childCount, int parentCount)
{
    return texts.plural(QStringLiteral("familyChildCount"), childCount) + QStringLiteral(" · ") +
        texts.plural(QStringLiteral("familyParentCount"), parentCount);
}

QString initialOf(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text.left(1).toUpper();
}

QString capitalize(const QString &text)
{
    // mid(1) keeps the rest untouched: mother gives Mother, stepMother gives StepMother.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace zumbel::families
