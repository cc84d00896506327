// The colours the kit paints with. The application's theme fills them and
// places them on the window host; any widget finds them through of().
#pragma once

#include <QColor>
#include <QMetaType>

class QWidget;

namespace zumbel::platform::ui {

struct KitColors {
    bool dark = false;
    QColor brand{0x9D, 0xC4, 0x9C}; // fills of buttons, indicators, selections
    QColor onBrand{0x1A, 0x3A, 0x1A};
    QColor primary{0x9D, 0xC4, 0x9C}; // focused outlines, secondary chip labels
    QColor textPrimary{0x2D, 0x3A, 0x2E};
    QColor textSecondary{0x6B, 0x7C, 0x6D};
    QColor textHint{0x9E, 0xAB, 0x9F};
    QColor background{0xFA, 0xF8, 0xF4}; // pages and sheets
    QColor surface{0xF1, 0xED, 0xE4}; // containers drawn by screens
    QColor card{0xFF, 0xFF, 0xFF};
    QColor inputFill{0xE8, 0xE3, 0xD8};
    QColor fieldFill{0xF2, 0xEF, 0xE9}; // the theme's own text-field fill
    QColor chipFill{0xF2, 0xEF, 0xE9};
    QColor chipSelected{0xE8, 0xF5, 0xE8};
    QColor sheetHandle{0xD4, 0xCF, 0xC8};
    QColor border{0xE8, 0xE4, 0xDE};
    QColor outline{0xD4, 0xCF, 0xC8};
    QColor error{0xE7, 0x9A, 0x9A};
    QColor onError{0x3A, 0x10, 0x10};
    QColor errorTint{0xFF, 0xEB, 0xEB};
    QColor successTint{0xE8, 0xF5, 0xE8};
    QColor warningTint{0xFF, 0xF3, 0xC4};
    QColor navBackground{0xFF, 0xFF, 0xFF};
    QColor navSelectedLabel{0x6B, 0x9E, 0x6A};
    QColor destructive{0xF4, 0x43, 0x36}; // red of destructive confirmations
    QColor messageBarBackground{0x2D, 0x3A, 0x2E};
    QColor messageBarText{0xFA, 0xF8, 0xF4};

    // The red of error texts and destructive actions on a page: the pale
    // error red reads poorly on light pages, so light uses the destructive red.
    QColor danger() const { return dark ? error : destructive; }

    // The colours that apply to widget: those of its window (set by the theme),
    // else the application's, else the light defaults above.
    static KitColors of(const QWidget *widget);
    // Makes colors the ones found from target and its children.
    static void install(QWidget *target, const KitColors &colors);
    static void installOnApplication(const KitColors &colors);
};

// A colour at the given opacity (0..1).
QColor withOpacity(QColor color, double opacity);

// The opaque 8-bit colour that is drawn for color: what QColor::name() gives,
// which style sheets and painters put on the screen.
QColor drawn(const QColor &color);
// color drawn over background (its alpha as opacity), as one opaque drawn
// colour: paint it as such rather than the translucent colour over the
// background, and it is exactly what the contrast was judged on.
QColor over(const QColor &color, const QColor &background);
// The contrast of two opaque colours by their relative luminance, 1 to 21;
// body text wants 4.5 at least.
double contrastRatio(const QColor &a, const QColor &b);

// The one place that chooses a text colour by contrast. Both judge the drawn
// colours (see drawn()) and answer a drawn colour, so text in the colour they
// give reaches the contrast on the drawn background too.
// White or a near-black, whichever reads better on background: one of the two
// always reaches 4.5:1.
QColor textOn(const QColor &background);
// color, darkened on a light background or lightened on a dark one until it
// reads on background at minimum contrast (white or black at worst).
QColor inkOn(const QColor &color, const QColor &background, double minimum = 4.5);

} // namespace zumbel::platform::ui

Q_DECLARE_METATYPE(zumbel::platform::ui::KitColors)
