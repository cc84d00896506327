// Themes, colours, fonts, the theme mode preference and the live switch.
#include "platform/prefs/preferences_store.h"
#include "platform/ui/window_host.h"
#include "shared/platform_brightness_notifier.h"
#include "shared/shared_preferences_provider.h"
#include "shared/theme_mode_notifier.h"
#include "shared/unimplemented_error.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_config_provider.h"
#include "shared/zumbel_fonts.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"
#include "shared/zumbel_theme_scope.h"
#include "tests/support/run_task.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zumbel;
using platform::state::ProviderContainer;
using test::runTask;
using test::waitUntil;

namespace {

// One row of the colour table: how to read a colour from a theme, and the 0xRRGGBB value it must
// have in light and in dark. The opacity holds for both modes and is given just where the colour
// is not opaque, as with the two 0.85 rows.
struct ColourCase {
    const char *name;
    std::function<QColor(const ZumbelThemeData &)> read;
    unsigned light;
    unsigned dark;
    double opacity = 1.0;
};

// Builds an expected colour. fromRgb() ignores the top byte and makes the colour opaque, so
// 0x9DC49C does not turn out transparent; the opacity is then set on its own. QColor's equality
// includes alpha, so a right hue with a wrong opacity still fails.
QColor rgb(unsigned v, double opacity = 1.0)
{
    QColor c = QColor::fromRgb(QRgb(v));
    c.setAlphaF(float(opacity));
    return c;
}

const std::vector<ColourCase> &colourTable()
{
    using T = const ZumbelThemeData &;
    // Built once, on the first call, and shared by later ones. The colour of a text style is
    // optional, so the readers that begin with * need the theme to set that colour in both modes.
    // A new row must therefore name a colour that light and dark both fill in.
    static const std::vector<ColourCase> table = {
        {"primary", [](T t) { return t.colors.primary; }, 0x9DC49C, 0xC5DCC0},
        {"onPrimary", [](T t) { return t.colors.onPrimary; }, 0x1A3A1A, 0x003A00},
        {"primaryContainer", [](T t) { return t.colors.primaryContainer; }, 0xE8F5E8, 0x2D4A2D},
        {"onPrimaryContainer", [](T t) { return t.colors.onPrimaryContainer; }, 0x1A3A1A, 0xC5DCC0},
        {"secondary", [](T t) { return t.colors.secondary; }, 0xF5C430, 0xF5C430},
        {"onSecondary", [](T t) { return t.colors.onSecondary; }, 0x1A1200, 0x1A1200},
        {"tertiary", [](T t) { return t.colors.tertiary; }, 0xB8E0C8, 0xB8E0C8},
        {"onTertiary", [](T t) { return t.colors.onTertiary; }, 0x00201A, 0x00201A},
        {"error", [](T t) { return t.colors.error; }, 0xE79A9A, 0xFFB4AB},
        {"onError", [](T t) { return t.colors.onError; }, 0x3A1010, 0x690005},
        {"surface", [](T t) { return t.colors.surface; }, 0xFFFFFF, 0x2A2A2A},
        {"onSurface", [](T t) { return t.colors.onSurface; }, 0x2D3A2E, 0xEDEDED},
        {"surfaceContainerLow", [](T t) { return t.colors.surfaceContainerLow; }, 0xFAF8F4, 0x1A1A1A},
        {"surfaceContainerHighest", [](T t) { return t.colors.surfaceContainerHighest; }, 0xF2EFE9, 0x333333},
        {"onSurfaceVariant", [](T t) { return t.colors.onSurfaceVariant; }, 0x6B7C6D, 0xB5B5B5},
        {"outline", [](T t) { return t.colors.outline; }, 0xD4CFC8, 0x3A3A3A},
        {"outlineVariant", [](T t) { return t.colors.outlineVariant; }, 0xE8E4DE, 0x2A2A2A},
        {"shadow", [](T t) { return t.colors.shadow; }, 0x000000, 0x000000},
        {"background", [](T t) { return t.colors.background; }, 0xFFFFFF, 0x121212},
        {"onBackground", [](T t) { return t.colors.onBackground; }, 0x000000, 0xFFFFFF},
        {"page background", [](T t) { return t.scaffoldBackground; }, 0xFAF8F4, 0x1A1A1A},
        {"text main", [](T t) { return *t.text.bodyMedium.color; }, 0x2D3A2E, 0xEDEDED},
        {"text secondary", [](T t) { return *t.text.bodySmall.color; }, 0x6B7C6D, 0xB5B5B5},
        {"app bar background", [](T t) { return t.appBar.background; }, 0xFAF8F4, 0x1A1A1A},
        {"app bar foreground", [](T t) { return t.appBar.foreground; }, 0x2D3A2E, 0xEDEDED},
        {"app bar icons", [](T t) { return t.appBar.iconColor; }, 0x6B7C6D, 0xB5B5B5},
        {"card", [](T t) { return t.card.color; }, 0xFFFFFF, 0x2A2A2A},
        {"elevated background", [](T t) { return *t.elevatedButton.background; }, 0x9DC49C, 0x9DC49C},
        {"elevated foreground", [](T t) { return t.elevatedButton.foreground; }, 0x1A3A1A, 0x1A3A1A},
        {"filled background", [](T t) { return *t.filledButton.background; }, 0x9DC49C, 0x9DC49C},
        {"filled foreground", [](T t) { return t.filledButton.foreground; }, 0x1A3A1A, 0x1A3A1A},
        {"outlined foreground", [](T t) { return t.outlinedButton.foreground; }, 0x2D3A2E, 0xEDEDED},
        {"outlined border", [](T t) { return *t.outlinedButton.borderColor; }, 0xD4CFC8, 0x3A3A3A},
        // The brand green darkened to read on the light surfaces.
        {"text button", [](T t) { return t.textButton.foreground; }, 0x597059, 0x9DC49C},
        {"fab foreground", [](T t) { return t.fab.foreground; }, 0x1A3A1A, 0x1A3A1A},
        {"field fill", [](T t) { return t.input.fill; }, 0xF2EFE9, 0x333333},
        {"field focused", [](T t) { return t.input.focusedBorder; }, 0x9DC49C, 0xC5DCC0},
        {"field error", [](T t) { return t.input.errorBorder; }, 0xE79A9A, 0xFFB4AB},
        {"field label", [](T t) { return *t.input.label.color; }, 0x6B7C6D, 0xB5B5B5},
        {"field hint", [](T t) { return *t.input.hint.color; }, 0x9EAB9F, 0x7A7A7A},
        {"chip", [](T t) { return t.chip.background; }, 0xF2EFE9, 0x333333},
        {"chip selected", [](T t) { return t.chip.selected; }, 0xE8F5E8, 0x2D4A2D},
        {"chip label", [](T t) { return *t.chip.label.color; }, 0x2D3A2E, 0xEDEDED},
        {"chip secondary label", [](T t) { return *t.chip.secondaryLabel.color; }, 0x9DC49C, 0xC5DCC0},
        {"navigation background", [](T t) { return t.navigationBar.background; }, 0xFFFFFF, 0x2A2A2A},
        {"navigation selected label", [](T t) { return *t.navigationBar.selectedLabel.color; }, 0x6B9E6A, 0x9DC49C},
        {"navigation label", [](T t) { return *t.navigationBar.label.color; }, 0x9EAB9F, 0x7A7A7A},
        {"navigation selected icon", [](T t) { return t.navigationBar.selectedIcon; }, 0x1A3A1A, 0x1A3A1A},
        {"navigation icon", [](T t) { return t.navigationBar.icon; }, 0x9EAB9F, 0x7A7A7A},
        {"divider", [](T t) { return t.dividerColor; }, 0xE8E4DE, 0x2A2A2A},
        {"icons", [](T t) { return t.iconColor; }, 0x6B7C6D, 0xB5B5B5},
        {"adaptive textPrimary", [](T t) { return t.adaptive.textPrimary; }, 0x2D3A2E, 0xEDEDED},
        {"adaptive textSecondary", [](T t) { return t.adaptive.textSecondary; }, 0x6B7C6D, 0xB5B5B5},
        {"adaptive textHint", [](T t) { return t.adaptive.textHint; }, 0x9EAB9F, 0x7A7A7A},
        {"adaptive background", [](T t) { return t.adaptive.background; }, 0xFAF8F4, 0x1A1A1A},
        {"adaptive surface", [](T t) { return t.adaptive.surface; }, 0xF1EDE4, 0x2A2A2A},
        {"adaptive inputFill", [](T t) { return t.adaptive.inputFill; }, 0xE8E3D8, 0x333333},
        {"adaptive sheetHandle", [](T t) { return t.adaptive.sheetHandle; }, 0xD4CFC8, 0x3A3A3A},
        {"adaptive border", [](T t) { return t.adaptive.border; }, 0xE8E4DE, 0x2F2F2F},
        {"adaptive successTint", [](T t) { return t.adaptive.successTint; }, 0xE8F5E8, 0x2D4A2D},
        {"adaptive successTintSubtle", [](T t) { return t.adaptive.successTintSubtle; }, 0xE8F5E8, 0x1F2E1F},
        {"adaptive errorTint", [](T t) { return t.adaptive.errorTint; }, 0xFFEBEB, 0x2E1F1F},
        {"adaptive warningTint", [](T t) { return t.adaptive.warningTint; }, 0xFFF3C4, 0x2E2A14},
        {"fab background", [](T t) { return *t.fab.background; }, 0x9DC49C, 0x9DC49C, 0.85},
        {"navigation indicator", [](T t) { return t.navigationBar.indicator; }, 0x9DC49C, 0x9DC49C, 0.85},
    };
    return table;
}

TEST(ZumbelTheme, EveryColourInBothModes)
{
    const ZumbelThemeData light = ZumbelTheme::light();
    const ZumbelThemeData dark = ZumbelTheme::dark();
    // The same reader runs on both themes, so a row cannot check one field in light and another in
    // dark. The trace puts the row's name into a failure message, which would otherwise show two
    // colours and not say whose they are.
    for (const auto &c : colourTable()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(light), rgb(c.light, c.opacity));
        EXPECT_EQ(c.read(dark), rgb(c.dark, c.opacity));
    }
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    // The app bar's shadow is the border colour in light and black at 45 % in dark.
    EXPECT_EQ(light.appBar.shadowColor, rgb(0xE8E4DE));
    // Alpha counts in the comparison: opaque black would fail here, though its red, green and blue
    // match.
    EXPECT_EQ(dark.appBar.shadowColor, rgb(0x000000, 0.45));
}

TEST(ZumbelTheme, TypeScaleSizesWeightsAndSpacing)
{
    // Copied out of the temporary theme, because the rows below hold references into t rather than
    // copies of its styles. The copy has to live as long as the table does.
    const ZumbelTextTheme t = ZumbelTheme::light().text;
    struct Row {
        const char *name;
        const ZumbelTextStyle &style;
        double size;
        int weight;
        bool secondary;
        double spacing;
    };
    const Row rows[] = {
        {"displayLarge", t.displayLarge, 32, 800, false, -0.5}, {"displayMedium", t.displayMedium, 28, 700, false, 0},
        {"headlineLarge", t.headlineLarge, 24, 700, false, 0},  {"headlineMedium", t.headlineMedium, 20, 700, false, 0},
        {"headlineSmall", t.headlineSmall, 18, 600, false, 0},  {"titleLarge", t.titleLarge, 16, 700, false, 0},
        {"titleMedium", t.titleMedium, 14, 700, false, 0},      {"titleSmall", t.titleSmall, 12, 600, true, 0},
        {"bodyLarge", t.bodyLarge, 16, 500, false, 0},          {"bodyMedium", t.bodyMedium, 14, 500, false, 0},
        {"bodySmall", t.bodySmall, 12, 500, true, 0},           {"labelLarge", t.labelLarge, 14, 700, false, 0.2},
        {"labelMedium", t.labelMedium, 12, 600, true, 0},       {"labelSmall", t.labelSmall, 10, 600, true, 0.5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.style.size, r.size);
        EXPECT_EQ(r.style.weight, r.weight);
        // The style's colour is an optional compared with a plain colour, so a style without one
        // counts as unequal and fails the check instead of being dereferenced. The flag picks the
        // secondary text colour, as for titleSmall, or the main one, as for titleLarge.
        EXPECT_EQ(r.style.color, r.secondary ? rgb(0x6B7C6D) : rgb(0x2D3A2E));
        EXPECT_DOUBLE_EQ(r.style.letterSpacing, r.spacing);
    }
    // displaySmall has no row above because it carries no colour, and each row expects one of the
    // two text colours.
    EXPECT_FALSE(t.displaySmall.color.has_value());
}

TEST(ZumbelAdaptiveColors, LerpEndsAndMiddle)
{
    const auto light = ZumbelAdaptiveColors::light();
    const auto dark = ZumbelAdaptiveColors::dark();
    // The ends must give back the exact sets, so that a finished blend equals the target and not
    // something one rounding step away. With no other set to blend towards, the result is the
    // starting set whatever the fraction. In the halfway check below, red goes from 250 to 26,
    // which gives (250 + 26) / 2 = 138, or 0x8A.
    EXPECT_EQ(light.lerp(&dark, 0), light);
    EXPECT_EQ(light.lerp(&dark, 1), dark);
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    // Channel by channel: #FAF8F4 to #1A1A1A halfway.
    EXPECT_EQ(light.lerp(&dark, 0.5).background, QColor(0x8A, 0x89, 0x87));
    // The two success tints are one colour in light, #E8F5E8, but differ in dark, #2D4A2D against
    // #1F2E1F. Swapping one for the other would thus show up in dark mode alone.
    EXPECT_EQ(light.successTint, light.successTintSubtle);
    EXPECT_NE(dark.successTint, dark.successTintSubtle);
}

TEST(ZumbelAdaptiveColors, OfFindsTheWindowsSetAndFailsOutsideAnyTheme)
{
    QWidget window;
    auto *child = new QWidget(&window);
    // This has to come before the install: nothing has given the window a set yet, so the lookup
    // from the child must throw rather than return some default. Afterwards the same call finds
    // the set installed on the window.
    EXPECT_THROW(ZumbelAdaptiveColors::of(child), std::logic_error);
    ZumbelAdaptiveColors::install(&window, ZumbelAdaptiveColors::dark());
    EXPECT_EQ(ZumbelAdaptiveColors::of(child), ZumbelAdaptiveColors::dark());
}

TEST(ZumbelFonts, FourFacesJoinOneQuicksandFamilyAndHeavierWeightsDrawBold)
{
    // Stops the test here if the faces did not load, since the checks below would then be judging
    // a substitute font.
    ASSERT_TRUE(ZumbelFonts::ensureLoaded());
    struct Row {
        int css;
        int drawn;
    };
    // Left is the weight asked for, right the weight drawn. Up to 500 they agree, while 600 and
    // 800 both come out as 700, so 600 already looks bold and 800 looks no heavier than 700.
    for (const Row &r : {Row{300, 300}, Row{400, 400}, Row{500, 500}, Row{600, 700}, Row{700, 700}, Row{800, 700}}) {
        SCOPED_TRACE(r.css);
        const QFont font = ZumbelFonts::font(20, r.css);
        EXPECT_EQ(int(font.weight()), r.drawn);
        // A QFont only holds the request; QFontInfo tells which font was matched to it. Checking
        // both catches a family that is missing and was quietly replaced by another.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Quicksand"));
        EXPECT_EQ(int(info.weight()), r.drawn);
    }
}

// Emoji in a label of the app's look are drawn in colour: a monochrome outline
// glyph has no strongly coloured pixel, a colour one at 24 px has hundreds.
TEST(ZumbelFonts, EmojiAreDrawnInColour)
{
    // The fifth entry is two code points: the sun sign and U+FE0F, the variation selector that
    // asks for its emoji form. Without the selector the sign may be drawn as plain text.
    const char *emoji[] = {"\U0001F60A", "\U0001F610", "\U0001F634", "\U0001F622", "\u2600\uFE0F", "\U0001F389"};
    for (const char *text : emoji) {
        SCOPED_TRACE(text);
        QWidget window;
        ZumbelStyleSheet::apply(&window, ZumbelTheme::light());
        auto *label = new QLabel(QString::fromUtf8(text), &window);
        // Starts from the font the label already has and changes only its size, so the rest of the
        // look under test stays in place.
        QFont font = label->font();
        font.setPixelSize(24);
        label->setFont(font);
        label->resize(60, 40);
        // Renders the label into a pixmap without the window ever being shown.
        const QImage shot = label->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The gap between the strongest and weakest channel measures how colourful a pixel
                // is. Greys give 0, and the light theme's main text colour #2D3A2E gives only 58 -
                // 45 = 13, so neither text nor its softened edges pass 60.
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60)
                    ++coloured;
            }
        EXPECT_GT(coloured, 100);
    }
}

TEST(SharedProviders, ReadWithoutOverrideFailWithTheirMessages)
{
    ProviderContainer container;
    // FAIL() returns from the test, so a read that does not throw ends it here. An exception of
    // another type is not caught below and is reported by GoogleTest as a failure too.
    try {
        container.read(zumbelConfigProvider);
        FAIL() << "no error";
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("zumbelConfigProvider not overridden — each app must provide a ZumbelConfig at startup"));
    }
    try {
        container.read(sharedPreferencesProvider);
        FAIL() << "no error";
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("sharedPreferencesProvider not overridden"));
    }
    // Overrides are handed over when a container is built, so this takes a second container; the
    // first one keeps failing on the same provider.
    ProviderContainer overridden(
        {zumbelConfigProvider.overrideWithValue(ZumbelConfig{QStringLiteral("http://x"), {}})});
    EXPECT_EQ(overridden.read(zumbelConfigProvider).backendUrl, QStringLiteral("http://x"));
}

// Gives each test a temporary directory of its own. Stores opened within one test share that path,
// which lets a test reopen what it wrote, while nothing carries over to the next test. The
// directory is removed along with the fixture.
class ThemeModeTest : public ::testing::Test {
protected:
    SharedPreferences openStore() { return runTask(platform::prefs::PreferencesStore::open(dir.path())); }
    QTemporaryDir dir;
};

TEST_F(ThemeModeTest, StartsFromTheStoredTextAndFollowsTheSystemOtherwise)
{
    struct Row {
        std::optional<QString> stored;
        ThemeMode expected;
    };
    // Only the exact lower-case words count: "Dark" with a capital falls back to System, as do an
    // empty text and a missing key. The QString() row is not the same case as std::nullopt: its
    // optional holds a value, so an empty text really is written.
    const Row rows[] = {{QStringLiteral("dark"), ThemeMode::Dark},
                        {QStringLiteral("light"), ThemeMode::Light},
                        {QStringLiteral("system"), ThemeMode::System},
                        {std::nullopt, ThemeMode::System},
                        {QString(), ThemeMode::System},
                        {QStringLiteral("Dark"), ThemeMode::System}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.stored.value_or(QStringLiteral("<none>")).toStdString());
        auto store = openStore();
        // The rows share one directory, so the key from the row before is still there. The row
        // without a text has to remove it, or it would read the "system" left by its predecessor
        // and never try the missing key.
        if (r.stored)
            runTask(store->setString(ThemeModeNotifier::preferenceKey(), *r.stored));
        else
            runTask(store->remove(ThemeModeNotifier::preferenceKey()));
        ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store)});
        EXPECT_EQ(container.read(themeModeProvider), r.expected);
    }
}

TEST_F(ThemeModeTest, SettingSystemAfterDarkWritesSystemAndARestartFollowsIt)
{
    {
        // The block ends the first container and its store handle before the store is opened
        // again, so the second container cannot take the mode from the first one's state.
        auto store = openStore();
        ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store)});
        auto notifier = themeModeProvider.notifier(container);
        // Dark comes first because an empty store already starts in System. Setting System
        // straight away would change nothing visible, and a notifier that never wrote it would
        // look the same after the restart.
        runTask(notifier->setMode(ThemeMode::Dark));
        EXPECT_EQ(container.read(themeModeProvider), ThemeMode::Dark);
        runTask(notifier->setMode(ThemeMode::System));
        EXPECT_EQ(store->getString(ThemeModeNotifier::preferenceKey()),
                  std::optional<QString>(QStringLiteral("system")));
    }
    auto reopened = openStore();
    ProviderContainer restarted({sharedPreferencesProvider.overrideWithValue(reopened)});
    EXPECT_EQ(restarted.read(themeModeProvider), ThemeMode::System);
}

TEST(ThemeScope, SystemModeFollowsThePalettesWindowLightness)
{
    // Only System listens to the second argument, the platform's own darkness. Light and Dark are
    // each tried with the opposite platform setting, which shows that it is ignored.
    EXPECT_FALSE(showsDark(int(ThemeMode::Light), true));
    EXPECT_TRUE(showsDark(int(ThemeMode::Dark), false));
    EXPECT_TRUE(showsDark(int(ThemeMode::System), true));
    EXPECT_FALSE(showsDark(int(ThemeMode::System), false));

    // The palette belongs to the whole application, so it is kept and put back at the end for the
    // tests that run after this one. The checks in between are EXPECT and not ASSERT, so a failure
    // does not skip the restoring.
    const QPalette original = QGuiApplication::palette();
    ProviderContainer container;
    EXPECT_FALSE(container.read(platformBrightnessProvider)); // offscreen gives light
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(darkPalette);
    // The provider may learn of the new palette only through the event loop, so the test waits for
    // the value instead of reading it once.
    EXPECT_TRUE(waitUntil([&] { return container.read(platformBrightnessProvider); }));
    QApplication::setPalette(original);
    EXPECT_TRUE(waitUntil([&] { return !container.read(platformBrightnessProvider); }));
}

TEST_F(ThemeModeTest, SwitchingTheThemeBlendsAndKeepsAHalfFilledForm)
{
    auto store = openStore();
    ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store)});
    platform::ui::WindowHost host;
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("name"));
    layout->addWidget(name);
    layout->addWidget(new QLineEdit);
    host.setContent(form);
    host.resize(400, 300);
    host.show();
    // The host is passed as the scope's parent. The store is empty and the platform light, so the
    // light set must be in place as soon as the constructor returns; the next line checks that
    // without turning the event loop.
    auto *scope = new ZumbelThemeScope(container, &host);
    EXPECT_EQ(ZumbelAdaptiveColors::of(name), ZumbelAdaptiveColors::light());
    // A widget has the focus only while its window is the active one, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(&host);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Thandi Mokoen"));
    // Position 6 lies inside the 13 typed characters. Writing the text anew would put the cursor
    // at the end, so an unchanged 6 shows that the field was left alone.
    name->setCursorPosition(6);
    ASSERT_TRUE(name->hasFocus());

    QList<QColor> backgrounds;
    // Samples the page colour about every 15 ms. It fires only while an event loop turns, which
    // runTask() and waitUntil() below take care of.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { backgrounds.append(ZumbelAdaptiveColors::of(name).background); });
    probe.start(15);
    auto notifier = themeModeProvider.notifier(container);
    runTask(notifier->setMode(ThemeMode::Dark));
    // Waits for the mode, the end of the blend and the final colours together, since a dark mode
    // alone does not say that the blend is over. The checks after it describe the settled state,
    // so the test stops if that is never reached.
    ASSERT_TRUE(waitUntil([&] {
        return scope->isDark() && !scope->isBlending() &&
            ZumbelAdaptiveColors::of(name) == ZumbelAdaptiveColors::dark();
    }));
    probe.stop();
    // Some frames fell between the two page colours.
    const bool blended = std::any_of(backgrounds.begin(), backgrounds.end(),
                                     [](const QColor &c) { return c != QColor(0xFAF8F4) && c != QColor(0x1A1A1A); });
    EXPECT_TRUE(blended);
    EXPECT_EQ(name->text(), QStringLiteral("Thandi Mokoen"));
    EXPECT_EQ(name->cursorPosition(), 6);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(host.findChild<QLineEdit *>(QStringLiteral("name")), name); // the same widget, not a rebuilt one
    EXPECT_EQ(host.palette().color(QPalette::Window), QColor(0x1A1A1A));
}

} // namespace
