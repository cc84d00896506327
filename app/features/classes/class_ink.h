// The colours of everything the class screens draw on a class colour or its
// tint: the class list's card, the class header and the manage-classes tile.
// Fills are the opaque colours drawn; every text colour comes from the kit's
// contrast chooser (inkOn, textOn) on that fill, so it reads at 4.5:1 as drawn.
#pragma once

#include "platform/ui/status_pill.h"

#include <QColor>

namespace zumbel {

struct ClassInk {
    using Pill = platform::ui::StatusPill::Ink;

    // The class list's card on the card surface.
    struct Card {
        QColor initialFill;
        QColor initialText;
        Pill pill; // the age group and the children
    };
    static Card card(const QColor &classColor, const QColor &surface, bool dark);

    // The class header on the page background.
    struct Header {
        QColor hero;
        QColor name;
        QColor ageGroup;
        QColor initialFill;
        QColor initialText;
        Pill pill; // the children and the capacity
        QColor logTodayFill;
        QColor logTodayText;
        QColor planFill;
        QColor planText;
    };
    static Header header(const QColor &classColor, const QColor &page, const QColor &textPrimary,
                         const QColor &textSecondary, bool dark);

    // The manage-classes tile on its surface.
    struct Tile {
        QColor initialFill;
        QColor initialText;
        Pill children;
        Pill ageGroup;
        Pill capacity;
    };
    static Tile tile(const QColor &classColor, const QColor &surface, bool dark);
};

} // namespace zumbel
