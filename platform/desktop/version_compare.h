// Orders version texts such as "1.2.1+9": compared part by part, split at
// ".", "+" and "-"; numbers numerically, a number above a word, words as text;
// a missing part counts as 0.
#pragma once

#include <QString>

namespace zumbel::platform::desktop {

// Negative, zero or positive as a is older than, equal to or newer than b.
int compareVersions(const QString &a, const QString &b);

} // namespace zumbel::platform::desktop
