// The Quicksand family, shipped in the program's resources. The system's
// files carry Light and Medium under their own family names; they are
// registered here as weights of one "Quicksand" family (300, 400, 500, 700).
// Weights 600 and 800 are drawn with 700. Emoji come from the system's
// colour emoji font.
#pragma once

#include <QFont>
#include <QString>

namespace zumbel {

class ZumbelFonts {
public:
    // Registers the four faces once; false when none could be loaded.
    static bool ensureLoaded();
    static QString family() { return QStringLiteral("Quicksand"); }
    // The colour emoji font that draws the emoji the family lacks.
    static QString emojiFamily();
    // The face weight a requested CSS weight is drawn with.
    static QFont::Weight drawnWeight(int cssWeight);
    static QFont font(int pixelSize, int cssWeight);
};

} // namespace zumbel
