// Texts the families screens share.
#pragma once

#include <QString>

namespace zumbel {

class AppLocalizations;

namespace families {

// "2 children · 1 parent"
QString countsLine(const AppLocalizations &texts, int childCount, int parentCount);
// The first character in capitals, or fallback for an empty text.
QString initialOf(const QString &text, const QString &fallback);
// The first letter in capitals, the rest as stored.
QString capitalize(const QString &text);

} // namespace families
} // namespace zumbel
