/*
 * Derives the colours for a class card, header and tile from one class colour, the background and
 * the theme. Each fill is mixed first and the text is then chosen against that fill, so the order
 * of the assignments matters.
 */
#include "app/features/classes/class_ink.h"

#include "platform/ui/kit_colors.h"

namespace zumbel {

using platform::ui::inkOn;
using platform::ui::over;
using platform::ui::StatusPill;
using platform::ui::textOn;
using platform::ui::withOpacity;

ClassInk::Card ClassInk::card(const QColor &classColor, const QColor &surface, bool dark)
{
    Card c;
    c.initialFill = over(withOpacity(classColor, 0.18), surface);
    c.initialText = inkOn(classColor.darker(130), c.initialFill);
    c.pill = StatusPill::inkOver(classColor, surface, dark);
    return c;
}

ClassInk::Header ClassInk::header(const QColor &classColor, const QColor &page, const QColor &textPrimary,
                                  const QColor &textSecondary, bool dark)
{
    Header c;
    // Comes first because the header's other fills and its pill are laid over the hero colour, not
    // over the page.
    c.hero = over(withOpacity(classColor, 0.22), page);
    c.name = inkOn(textPrimary, c.hero);
    c.ageGroup = inkOn(textSecondary, c.hero);
    c.initialFill = over(classColor, c.hero);
    c.initialText = textOn(c.initialFill);
    c.planFill = over(withOpacity(classColor, 0.18), c.hero);
    // The class colour, darker on the light theme and lighter on the dark one.
    c.planText = inkOn(dark ? classColor.lighter(135) : classColor.darker(140), c.planFill);
    // Starts from the adjusted plan text colour. The log button below uses that same colour as its
    // fill, which makes it the strong counterpart of the tinted plan button.
    c.pill = StatusPill::inkOver(c.planText, c.hero, dark);
    c.logTodayFill = c.planText;
    c.logTodayText = textOn(c.logTodayFill);
    return c;
}

ClassInk::Tile ClassInk::tile(const QColor &classColor, const QColor &surface, bool dark)
{
    Tile c;
    c.initialFill = over(withOpacity(classColor, 0.15), surface);
    c.initialText = inkOn(classColor, c.initialFill);
    c.children = StatusPill::inkOver(classColor, surface, dark);
    // Age group and capacity use fixed base colours, so they do not vary with the class colour.
    c.ageGroup = StatusPill::inkOver(QColor(0xE8, 0xB8, 0x9A), surface, dark);
    c.capacity = StatusPill::inkOver(QColor(0x5F, 0x8F, 0xC8), surface, dark);
    return c;
}

} // namespace zumbel
