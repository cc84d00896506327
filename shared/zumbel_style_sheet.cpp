/*
 * Turns one ZumbelThemeData into the forms that widgets take their looks from: a style sheet, a
 * QPalette and a KitColors record. apply() puts them on a window together with the adaptive
 * colours and the default font. The sheet is assembled by small helpers that write a colour, a
 * text style or a button with its states, and its rules override one another by selector
 * specificity and order. Nothing is kept between calls, so a changed theme needs apply() again.
 */
#include "shared/zumbel_style_sheet.h"

#include "platform/ui/tool_tips.h"
#include "shared/zumbel_fonts.h"
#include "shared/zumbel_theme.h"

#include <QWidget>

namespace zumbel {

namespace {

// name() writes #rrggbb and drops the alpha, so only opaque colours use it. Others carry their
// alpha as a number up to 255: black at alpha 20 becomes rgba(0, 0, 0, 20).
QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The layer takes the alpha of the base, so both ends of the mix are equally opaque and tinting
// does not make a translucent base more solid.
QColor over(const QColor &base, const QColor &layer, double opacity)
{
    return lerpColor(base, QColor(layer.red(), layer.green(), layer.blue(), base.alpha()), opacity);
}

// The weight goes through drawnWeight() so that it names a registered face: 600 is written as 700.
// A style without a colour writes none and leaves it to the other rules.
QString font(const ZumbelTextStyle &s)
{
    QString out = QStringLiteral("font-size: %1px; font-weight: %2;")
                      .arg(qRound(s.size))
                      .arg(int(ZumbelFonts::drawnWeight(s.weight)));
    if (s.color)
        out += QStringLiteral(" color: %1;").arg(css(*s.color));
    return out;
}

QString button(const QString &selector, const ZumbelButtonStyle &s, const ZumbelThemeData &t)
{
    // Qt clamps nothing: a radius above half the height draws wrongly, so pills use half of 48.
    const int radius = s.radius >= 999 ? 24 : s.radius;
    // The label style may write a colour of its own; the foreground follows it in the same rule
    // and wins. A minimum height is split into text and padding because min-height in a sheet
    // covers only the content: 48 with a 14 px label gives a line of 20 and (48 - 20) / 2 = 14 of
    // padding above and below. Without one, paddingV is used as it stands.
    QString out = QStringLiteral("%1 { %2 color: %3; border-radius: %4px; padding: %5px %6px; min-height: %7px; ")
                      .arg(selector, font(s.label), css(s.foreground))
                      .arg(radius)
                      .arg(s.minHeight > 0 ? qMax(0, (s.minHeight - qRound(s.label.size * 1.4)) / 2) : s.paddingV)
                      .arg(s.paddingH)
                      .arg(s.minHeight > 0 ? qRound(s.label.size * 1.4) : 0);
    out += s.background ? QStringLiteral("background-color: %1; ").arg(css(*s.background))
                        : QStringLiteral("background-color: transparent; ");
    // Qt draws a radius only where a border is set: a transparent one keeps pills round.
    out += s.borderColor ? QStringLiteral("border: %1px solid %2; }\n").arg(s.borderWidth).arg(css(*s.borderColor))
                         : QStringLiteral("border: 1px solid transparent; }\n");
    // A filled button is tinted 8% towards white in the dark theme or black in the light one, and
    // 14% when pressed. One without a fill shows its text colour at alpha 20 of 255, about 8%, or
    // 36, about 14%.
    const QColor hover = s.background ? over(*s.background, t.dark ? Qt::white : Qt::black, 0.08)
                                      : QColor(s.foreground.red(), s.foreground.green(), s.foreground.blue(), 20);
    const QColor pressed = s.background ? over(*s.background, t.dark ? Qt::white : Qt::black, 0.14)
                                        : QColor(s.foreground.red(), s.foreground.green(), s.foreground.blue(), 36);
    out += QStringLiteral("%1:hover { background-color: %2; }\n").arg(selector, css(hover));
    // Must follow the hover rule: a button pressed with the mouse matches both, they are equally
    // specific, and then the later one wins.
    out += QStringLiteral("%1:pressed { background-color: %2; }\n").arg(selector, css(pressed));
    QColor disabledFg = t.colors.onSurface;
    disabledFg.setAlphaF(0.38f);
    QColor disabledBg = t.colors.onSurface;
    disabledBg.setAlphaF(0.12f);
    // The faded shape colour goes to the fill if there is one, otherwise to the border; a button
    // with neither changes only its text.
    out += QStringLiteral("%1:disabled { color: %2; %3 }\n")
               .arg(selector, css(disabledFg),
                    s.background        ? QStringLiteral("background-color: %1;").arg(css(disabledBg))
                        : s.borderColor ? QStringLiteral("border-color: %1;").arg(css(disabledBg))
                                        : QString());
    return out;
}

} // namespace

// Serves code that asks the palette for a colour instead of the sheet. Setting a role without a
// group writes it for all groups, so the disabled colours have to come last or they would be
// overwritten.
QPalette ZumbelStyleSheet::palette(const ZumbelThemeData &t)
{
    QPalette p;
    const QColor main = t.adaptive.textPrimary;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, main);
    p.setColor(QPalette::Base, t.input.fill);
    p.setColor(QPalette::AlternateBase, t.colors.surfaceContainerLow);
    p.setColor(QPalette::Text, main);
    p.setColor(QPalette::Button, t.card.color);
    p.setColor(QPalette::ButtonText, main);
    p.setColor(QPalette::Highlight, ZumbelTheme::brandGreen());
    p.setColor(QPalette::HighlightedText, QColor(0x1A, 0x3A, 0x1A));
    p.setColor(QPalette::PlaceholderText, t.input.hint.color.value_or(t.adaptive.textHint));
    p.setColor(QPalette::ToolTipBase, t.adaptive.textPrimary);
    p.setColor(QPalette::ToolTipText, t.scaffoldBackground);
    p.setColor(QPalette::Link, t.colors.primary);
    p.setColor(QPalette::Mid, t.dividerColor);
    p.setColor(QPalette::Light, t.card.color);
    p.setColor(QPalette::Dark, t.colors.outline);
    p.setColor(QPalette::Shadow, t.colors.shadow);
    QColor disabled = main;
    disabled.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

// Flattens the theme into the record that platform widgets read. brand has to be set before
// navSelectedLabel, which falls back to it when the navigation label has no colour.
platform::ui::KitColors ZumbelStyleSheet::kitColors(const ZumbelThemeData &t)
{
    platform::ui::KitColors k;
    k.dark = t.dark;
    k.brand = t.elevatedButton.background.value_or(QColor(0x9D, 0xC4, 0x9C));
    k.onBrand = t.elevatedButton.foreground;
    k.primary = t.colors.primary;
    k.textPrimary = t.adaptive.textPrimary;
    k.textSecondary = t.adaptive.textSecondary;
    k.textHint = t.adaptive.textHint;
    k.background = t.adaptive.background;
    k.surface = t.adaptive.surface;
    k.card = t.card.color;
    k.inputFill = t.adaptive.inputFill;
    k.fieldFill = t.input.fill;
    k.chipFill = t.chip.background;
    k.chipSelected = t.chip.selected;
    k.sheetHandle = t.adaptive.sheetHandle;
    k.border = t.adaptive.border;
    k.outline = t.colors.outline;
    k.error = t.colors.error;
    k.onError = t.colors.onError;
    k.errorTint = t.adaptive.errorTint;
    k.successTint = t.adaptive.successTint;
    k.warningTint = t.adaptive.warningTint;
    k.navBackground = t.navigationBar.background;
    k.navSelectedLabel = t.navigationBar.selectedLabel.color.value_or(k.brand);
    // An inverted bar, as the toolkit's default message bar is.
    k.messageBarBackground = t.dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x31, 0x36, 0x32);
    k.messageBarText = t.dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xF4, 0xF4, 0xF0);
    return k;
}

// An attribute selector such as [textRole] outranks a bare type, and an id outranks both; between
// equals the later rule wins. Moving a block can therefore change the look even when its text
// stays the same.
QString ZumbelStyleSheet::build(const ZumbelThemeData &t)
{
    const ZumbelTextTheme &x = t.text;
    const QColor main = t.adaptive.textPrimary;
    QString s;
    s += QStringLiteral("QWidget { color: %1; font-family: \"%2\"; }\n").arg(css(main), ZumbelFonts::family());
    s += QStringLiteral("QWidget#windowHost { background-color: %1; }\n").arg(css(t.scaffoldBackground));
    s += QStringLiteral("QLabel { background: transparent; }\n");
    const std::pair<const char *, const ZumbelTextStyle *> roles[] = {
        {"displayLarge", &x.displayLarge},   {"displayMedium", &x.displayMedium},   {"displaySmall", &x.displaySmall},
        {"headlineLarge", &x.headlineLarge}, {"headlineMedium", &x.headlineMedium}, {"headlineSmall", &x.headlineSmall},
        {"titleLarge", &x.titleLarge},       {"titleMedium", &x.titleMedium},       {"titleSmall", &x.titleSmall},
        {"bodyLarge", &x.bodyLarge},         {"bodyMedium", &x.bodyMedium},         {"bodySmall", &x.bodySmall},
        {"labelLarge", &x.labelLarge},       {"labelMedium", &x.labelMedium},       {"labelSmall", &x.labelSmall},
        {"fieldLabel", &t.input.label},      {"appBarTitle", &t.appBar.title},
    };
    for (const auto &[name, style] : roles)
        s += QStringLiteral("*[textRole=\"%1\"] { %2 }\n").arg(QLatin1String(name), font(*style));
    s += QStringLiteral("*[textRole=\"pickerDigits\"] { font-size: 36px; font-weight: 500; }\n");

    // The plain button must come before the variants. Its :disabled rule is exactly as specific as
    // a variant's resting rule, so an unfilled variant keeps its transparent ground when disabled
    // only because it comes later.
    s += button(QStringLiteral("QPushButton"), t.elevatedButton, t);
    s += button(QStringLiteral("QPushButton[variant=\"filled\"]"), t.filledButton, t);
    s += button(QStringLiteral("QPushButton[variant=\"outlined\"]"), t.outlinedButton, t);
    s += button(QStringLiteral("QPushButton[variant=\"text\"]"), t.textButton, t);
    s += button(QStringLiteral("QPushButton[variant=\"fab\"]"), t.fab, t);
    // Copying the filled style keeps shape, padding and label the same, so only the colours
    // differ.
    ZumbelButtonStyle destructive = t.filledButton;
    destructive.background = QColor(0xF4, 0x43, 0x36);
    destructive.foreground = Qt::white;
    s += button(QStringLiteral("QPushButton[variant=\"destructive\"]"), destructive, t);
    s += QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 18px; padding: 4px; }\n"
                        "QToolButton:hover { background-color: %1; }\n")
             .arg(css(QColor(main.red(), main.green(), main.blue(), 20)));
    s += QStringLiteral("QToolButton[variant=\"round\"] { background-color: %1; }\n"
                        "QToolButton[variant=\"round\"]:hover { background-color: %2; }\n")
             .arg(css(t.input.fill), css(over(t.input.fill, main, 0.08)));

    const ZumbelInputStyle &in = t.input;
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, "
                                          "QDateEdit, QTimeEdit");
    // The resting border is transparent but as wide as the focused one, so focus recolours it
    // without shifting the text. Each padding gives up 2 px, which a border of 2 px restores: a
    // paddingV of 14 is written as 12.
    s += QStringLiteral("%1 { background-color: %2; color: %3; border: %4px solid transparent; border-radius: %5px; "
                        "padding: %6px %7px; font-size: 14px; font-weight: 500; selection-background-color: %8; "
                        "selection-color: #1A3A1A; }\n")
             .arg(fields, css(in.fill), css(main))
             .arg(in.focusedBorderWidth)
             .arg(in.radius)
             .arg(in.paddingV - 2)
             .arg(in.paddingH - 2)
             .arg(css(ZumbelTheme::brandGreen()));
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus, "
                        "QDateEdit:focus, QTimeEdit:focus { border: %1px solid %2; }\n")
             .arg(in.focusedBorderWidth)
             .arg(css(in.focusedBorder));
    // The plain [error] selector is weaker than QLineEdit:focus, so without the second rule a
    // focused field in error would show the normal focus border.
    s += QStringLiteral(
             "*[error=\"true\"] { border: %1px solid %2; }\n*[error=\"true\"]:focus { border: %3px solid %2; }\n")
             .arg(in.errorBorderWidth)
             .arg(css(in.errorBorder))
             .arg(in.focusedErrorBorderWidth);
    s += QStringLiteral("QSpinBox::up-button, QSpinBox::down-button { width: 0px; border: none; }\n");
    // The id outranks the general field rule, but only radius and padding are replaced; fill and
    // text colour still come from there.
    s += QStringLiteral("QLineEdit#searchField { border-radius: 24px; padding: 10px 8px; }\n");
    s += QStringLiteral(
             "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; "
             "border: 1px solid %4; }\n")
             .arg(css(t.card.color), css(main), css(t.chip.selected), css(t.dividerColor));
    // The scroll area's child is its viewport and the grandchild the content widget; clearing that
    // one lets the ground behind the area show through.
    s += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                        "QScrollArea > QWidget > QWidget { background: transparent; }\n");
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
                        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }\n"
                        "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(t.adaptive.sheetHandle));
    s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; background: %1; border: none; "
                        "max-height: %2px; }\n")
             .arg(css(t.dividerColor))
             .arg(qRound(t.dividerThickness));
    s += QStringLiteral(
             "QToolTip { background-color: %1; color: %2; border: none; padding: 4px 8px; border-radius: 4px; }\n")
             .arg(css(main), css(t.scaffoldBackground));
    s += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 4px; }\n"
                        "QMenu::item:selected { background-color: %4; }\n")
             .arg(css(t.card.color), css(main), css(t.dividerColor), css(t.chip.selected));
    s += QStringLiteral("QCheckBox, QRadioButton { spacing: 8px; }\n");
    // Placeholders are filled by number, not by position: %4, the card colour, appears first in
    // the text but is the last argument.
    s += QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %4; }\n"
                        "QCalendarWidget QToolButton { color: %1; font-size: 15px; font-weight: 700; }\n"
                        "QCalendarWidget QAbstractItemView { background-color: transparent; color: %1; "
                        "selection-background-color: transparent; selection-color: %1; outline: none; }\n"
                        "QCalendarWidget QAbstractItemView:disabled { color: %2; }\n"
                        "QCalendarWidget QSpinBox { background-color: %3; padding: 2px 6px; }\n")
             .arg(css(main), css(t.adaptive.textHint), css(t.input.fill), css(t.card.color));
    return s;
}

// The order matters. Fonts are registered before one of the family is requested. Both colour
// records are installed before the sheet, because setting it sends StyleChange to the widgets
// below, and some, like ZumbelEmptyState, read KitColors again at that moment; installed later,
// they would leave those widgets in the old theme's colours.
void ZumbelStyleSheet::apply(QWidget *window, const ZumbelThemeData &theme)
{
    ZumbelFonts::ensureLoaded();
    platform::ui::KitColors::install(window, kitColors(theme));
    ZumbelAdaptiveColors::install(window, theme.adaptive);
    window->setPalette(palette(theme));
    window->setFont(ZumbelFonts::font(14, 500));
    window->setStyleSheet(build(theme));
    platform::ui::drawToolTipsInWindowStyle(window);
}

} // namespace zumbel
