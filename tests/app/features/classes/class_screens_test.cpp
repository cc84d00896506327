// The class list, the class detail, manage classes and the class form.
#include "app/core/router/router_providers.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/person_row_tile.h"
#include "app/features/billing/fee_template_sheet.h"
#include "app/features/classes/class_card.h"
#include "app/features/classes/class_detail_screen.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/class_ink.h"
#include "app/features/classes/class_list_screen.h"
#include "app/features/classes/class_tile.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/classes/manage_classes_screen.h"
#include "app/l10n/app_localizations_en.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/switch_row.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_empty_state.h"
#include "shared/zumbel_theme.h"
#include "tests/app/features/children/school_screen_fixture.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Builds a user in memory with one role at most, so modeFor can be tested without a backend.
// Without a role the list of roles stays empty and classId is ignored.
AppUser userWith(std::optional<const char *> role, std::optional<const char *> classId = std::nullopt)
{
    platform::backend::AuthUser account;
    account.id = QStringLiteral("u1");
    QList<UserSchoolRole> roles;
    if (role) {
        QJsonObject row{{"id", "r1"}, {"school_id", "s1"}, {"role", *role}};
        if (classId)
            row.insert("class_id", *classId);
        roles << UserSchoolRole::fromMap(row);
    }
    return AppUser(account, QStringLiteral("Staff"), std::nullopt, roles);
}

// Writes the class straight to the table and returns its id. A screen that has already loaded its
// classes does not learn of it from this call. Without a colour argument the column is stored as
// null.
QString addClass(const QString &schoolId, const QString &name, const QJsonValue &color = QJsonValue())
{
    return serviceInsert("classes", {{"school_id", schoolId}, {"name", name}, {"color", color}, {"is_active", true}})
        .value("id")
        .toString();
}

// Inserts an active child and returns the id, which a test needs to withdraw the child later or to
// read the row back.
QString addNamedChild(const QString &schoolId, const QString &classId, const QString &first, const QString &last)
{
    return serviceInsert("children",
                         {{"school_id", schoolId},
                          {"class_id", classId},
                          {"first_name", first},
                          {"last_name", last},
                          {"date_of_birth", "2022-01-15"},
                          {"is_active", true}})
        .value("id")
        .toString();
}

} // namespace

// A class without a readable colour gets a fallback. On the list it depends on the card's
// position, where 0 and 4 share one and 1 has another; the other screens take the one of position
// 0.
TEST(ClassListScreen, ClassColourOfEveryScreen)
{
    struct Case {
        const char *what;
        std::optional<QString> text;
        QRgb listFirst; // card at position 0
        QRgb listFifth; // card at position 4
        QRgb listSecond; // card at position 1
        QRgb elsewhere; // detail header, manage tile, form circle
    };
    // QRgb values read as alpha, red, green, blue. A lone "#" counts as a colour, not as missing:
    // 0x000000FF is blue with zero alpha. "#80FF0000" is red with alpha 0x80. Only a missing text
    // and "zz" reach the fallback.
    const Case cases[] = {
        {"six digits", QStringLiteral("#48DBFB"), 0xFF48DBFB, 0xFF48DBFB, 0xFF48DBFB, 0xFF48DBFB},
        {"none", std::nullopt, 0xFF9DC49C, 0xFF9DC49C, 0xFFA5D4DC, 0xFF9DC49C},
        {"not hexadecimal", QStringLiteral("zz"), 0xFF9DC49C, 0xFF9DC49C, 0xFFA5D4DC, 0xFF9DC49C},
        {"only #", QStringLiteral("#"), 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF},
        {"eight digits keep the low 32 bits", QStringLiteral("#80FF0000"), 0x80FF0000, 0x80FF0000, 0x80FF0000,
         0x80FF0000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClassCard::cardColor(c.text, 0).rgba(), c.listFirst) << c.what;
        EXPECT_EQ(ClassCard::cardColor(c.text, 4).rgba(), c.listFifth) << c.what;
        EXPECT_EQ(ClassCard::cardColor(c.text, 1).rgba(), c.listSecond) << c.what;
        const SchoolClass schoolClass({.id = "c", .name = "Owls", .color = c.text});
        EXPECT_EQ(ClassDetailScreen::headerColor(schoolClass).rgba(), c.elsewhere) << c.what;
        EXPECT_EQ(ManageClassesScreen::tileColor(c.text).rgba(), c.elsewhere) << c.what;
        // hexToColor takes a string, so the row without a colour has nothing to pass to it.
        if (c.text) {
            EXPECT_EQ(ClassFormSheet::hexToColor(*c.text).rgba(), c.elsewhere) << c.what;
        }
    }
    // With no class at all the header takes the same fallback as a class without a colour.
    EXPECT_EQ(ClassDetailScreen::headerColor(std::nullopt).rgba(), 0xFF9DC49C);
}

// Every text drawn on a class colour or its tint reads at 4.5:1 as drawn
// (in the 8-bit colour a style sheet or painter puts on the screen): the
// class list's card, the class header, the manage-classes tile, for the
// colours the class form offers, the demo's, the defaults, the extremes and a
// sweep of the colour cube, in both themes. The fee template's choice boxes
// draw on a tint of the brand green and go by the same rule.
TEST(ClassDetailScreen, TextOnTheClassColourReadsInBothThemes)
{
    using platform::ui::contrastRatio;
    QStringList colours{"#FF6B6B", "#FF9F43", "#FECA57", "#48DBFB", "#54A0FF",   "#5F27CD", "#1DD1A1",
                        "#F368E0", "#C8D6E5", "#576574", "#E57373", "#FFD54F",   "#9DC49C", "#A5D4DC",
                        "#E8B89A", "#B8E0C8", "#000000", "#FFFFFF", "#00FFFFFF", "#",       "#80FF0000"};
    // Steps of 15 from 0 to 255 give 18 values a channel, so 18 x 18 x 18 = 5832 colours join the
    // 21 listed above.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                colours << QColor(r, g, b).name();
    // name() writes #rrggbb, which drops the alpha and anything finer than 8 bits. A colour that
    // differs from its drawn form is therefore translucent or falls between two steps, and the
    // equality checks below catch both.
    const auto drawn = [](const QColor &c) { return QColor(c.name()); };
    int checked = 0;
    for (const bool dark : {false, true}) {
        const ZumbelThemeData theme = dark ? ZumbelTheme::dark() : ZumbelTheme::light();
        const ZumbelAdaptiveColors &a = theme.adaptive;
        for (const QString &text : colours) {
            // Goes through the same text parsing as stored colours, so "#" and the eight-digit
            // entries reach the inks with their alpha, as they would from a class row.
            const QColor colour = classColor(text, QColor(0x9D, 0xC4, 0x9C));
            const auto header = ClassInk::header(colour, a.background, a.textPrimary, a.textSecondary, dark);
            const auto card = ClassInk::card(colour, a.surface, dark);
            const auto tile = ClassInk::tile(colour, a.surface, dark);
            const struct {
                const char *surface;
                QColor text;
                QColor fill;
            } drawnTexts[] = {
                {"the header's name", header.name, header.hero},
                {"the header's age group", header.ageGroup, header.hero},
                {"the header's initial", header.initialText, header.initialFill},
                {"the header's pills", header.pill.text, header.pill.fill},
                {"\"Log Today\"", header.logTodayText, header.logTodayFill},
                {"\"Weekly Plan\"", header.planText, header.planFill},
                {"the card's initial", card.initialText, card.initialFill},
                {"the card's pills", card.pill.text, card.pill.fill},
                {"the tile's initial", tile.initialText, tile.initialFill},
                {"the tile's children pill", tile.children.text, tile.children.fill},
                {"the tile's age group pill", tile.ageGroup.text, tile.ageGroup.fill},
                {"the tile's capacity pill", tile.capacity.text, tile.capacity.fill},
            };
            // Each text is paired with the fill directly under it. A new text on a class colour
            // needs its own entry in the table above, or its contrast goes unchecked.
            for (const auto &d : drawnTexts) {
                const double ratio = contrastRatio(drawn(d.text), drawn(d.fill));
                EXPECT_GE(ratio, 4.5) << d.surface << ", " << (dark ? "dark " : "light ") << text.toStdString() << ": "
                                      << d.text.name().toStdString() << " on " << d.fill.name().toStdString();
                // The colour given is the colour drawn.
                EXPECT_EQ(d.text, drawn(d.text)) << d.surface;
                EXPECT_EQ(d.fill, drawn(d.fill)) << d.surface;
                ++checked;
            }
        }
        // Stands outside the colour loop because the choice boxes depend on the theme and on being
        // chosen, not on a class colour.
        for (const bool chosen : {false, true}) {
            const auto box = FeeTemplateSheet::choiceColors(a, chosen);
            for (const auto &[what, ink] : {std::pair{"label", box.label}, std::pair{"second line", box.second}})
                EXPECT_GE(contrastRatio(drawn(ink), drawn(box.fill)), 4.5)
                    << "fee choice " << what << (chosen ? ", chosen" : "") << (dark ? ", dark" : ", light");
        }
    }
    // Guards against a sweep that shrinks unnoticed: 5853 colours x 12 pairs x 2 themes make
    // 140472 checks.
    EXPECT_GT(checked, 100000);
    // The demo's Ladybirds on the dark theme: once white on pale pink.
    const auto ladybirds = ClassInk::header(QColor(0xE5, 0x73, 0x73), ZumbelTheme::dark().adaptive.background,
                                            ZumbelTheme::dark().adaptive.textPrimary,
                                            ZumbelTheme::dark().adaptive.textSecondary, true);
    EXPECT_NE(ladybirds.logTodayText, QColor(Qt::white));
}

// The card and the tile draw the colours chosen for them.
TEST(ClassListScreen, CardAndTileDrawTheChosenColours)
{
    // The widgets below are built on their own, outside the application view, and are held against
    // inks worked out for the light surface.
    const ZumbelAdaptiveColors light = ZumbelTheme::light().adaptive;
    for (const char *text : {"#FECA57", "#C8D6E5", "#5F27CD"}) {
        SCOPED_TRACE(text);
        const SchoolClass schoolClass({.id = "c", .name = "Owls", .color = QString(text), .ageGroup = "3-4"});
        AppLocalizationsEn texts;
        ClassCard card;
        // The position, 0 here, only matters for a class without a readable colour.
        card.setClass(schoolClass, 0, texts);
        const auto cardInk = ClassInk::card(QColor(text), light.surface, false);
        EXPECT_EQ(card.findChild<platform::ui::StatusPill *>("classCardChildren")->ink()->text, cardInk.pill.text);
        EXPECT_EQ(card.findChild<platform::ui::StatusPill *>("classCardAgeGroup")->ink()->fill, cardInk.pill.fill);
        // The label's colour exists only as text in its style sheet, so the check looks for the
        // #rrggbb name there.
        EXPECT_TRUE(card.findChild<QLabel *>("classCardInitial")->styleSheet().contains(cardInk.initialText.name()));

        ClassTile tile;
        tile.setClass(schoolClass, QColor(text), texts);
        const auto tileInk = ClassInk::tile(QColor(text), light.surface, false);
        EXPECT_EQ(tile.findChild<platform::ui::StatusPill *>("classTileChildren")->ink()->text, tileInk.children.text);
        const QString initial = tile.findChild<QLabel *>("classTileInitial")->styleSheet();
        // The tile's circle needs both colours, since the text colour was chosen for that fill.
        EXPECT_TRUE(initial.contains(tileInk.initialFill.name()) && initial.contains(tileInk.initialText.name()))
            << initial.toStdString();
    }
}

TEST(ClassListScreen, WhatEachRoleSees)
{
    using Kind = ClassListScreen::Mode::Kind;
    struct Case {
        const char *what;
        std::optional<AppUser> user;
        Kind kind;
        const char *classId;
    };
    // The role decides before the class does: a headmaster bound to c1 still gets the cards, and
    // no class id. A teacher or relief teacher gets the own class when bound to one. All others,
    // signed out included, count as not assigned.
    const Case cases[] = {
        {"headmaster with a class", userWith("headmaster", "c1"), Kind::Cards, ""},
        {"admin", userWith("admin"), Kind::Cards, ""},
        {"teacher with a class", userWith("teacher", "c1"), Kind::OwnClass, "c1"},
        {"relief teacher with a class", userWith("temp_teacher", "c2"), Kind::OwnClass, "c2"},
        {"teacher without a class", userWith("teacher"), Kind::NotAssigned, ""},
        {"relief teacher without a class", userWith("temp_teacher"), Kind::NotAssigned, ""},
        {"no role", userWith(std::nullopt), Kind::NotAssigned, ""},
        {"signed out", std::nullopt, Kind::NotAssigned, ""},
    };
    for (const auto &c : cases) {
        const auto mode = ClassListScreen::modeFor(c.user);
        EXPECT_EQ(mode.kind, c.kind) << c.what;
        // Qt treats a null and an empty QString as equal, so "" matches a mode whose class id was
        // never set.
        EXPECT_EQ(mode.classId, QString(c.classId)) << c.what;
    }
}

TEST(ClassListScreen, CardOpensTheDetailAndQuickButtonsOnlyTheirRoute)
{
    SchoolScreenFixture f(QStringLiteral("headmaster"));
    // The class and its children are written before the list opens, so its first load already
    // holds them.
    const QString owls = addClass(f.school.schoolId, "Owls", "#48DBFB");
    addNamedChild(f.school.schoolId, owls, "Ann", "Lee");
    // Withdrawn: keeps the class id, not counted.
    const QString gone = addNamedChild(f.school.schoolId, owls, "Ben", "Gone");
    // addNamedChild inserts active children only, so the withdrawal is a second write.
    serviceRequest("PATCH", "/rest/v1/children?id=eq." + gone,
                   QJsonDocument(QJsonObject{{"is_active", false}}).toJson());
    auto *list = f.open<ClassListScreen>("/classes", "classListScreen");
    ASSERT_NE(list, nullptr);
    ClassCard *card = nullptr;
    // The same card is clicked again after each pop, so the test relies on the list screen staying
    // alive beneath the pushed one.
    ASSERT_TRUE(waitUntil([&] { return (card = f.find<ClassCard>("classCard_" + owls)) && card->isVisible(); }));
    // The school's own class and Owls.
    EXPECT_EQ(f.shown("classListCountChip"), "2 classes");
    EXPECT_EQ(card->findChild<platform::ui::StatusPill *>("classCardChildren")->text(), "1 children");

    QTest::mouseClick(card->logTodayButton(), Qt::LeftButton);
    ASSERT_TRUE(f.waitFor("/daily-log/" + owls));
    // The list and the log make two. A press that also reached the card would have pushed the
    // detail as well and made it three.
    EXPECT_EQ(f.router->depth(), 2); // the log only, no detail pushed below it
    f.router->pop();
    ASSERT_TRUE(f.waitFor("/classes"));
    QTest::mouseClick(card->weeklyPlanButton(), Qt::LeftButton);
    ASSERT_TRUE(f.waitFor("/weekly-content/" + owls));
    f.router->pop();
    ASSERT_TRUE(f.waitFor("/classes"));

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 30));
    ASSERT_TRUE(f.waitFor("/classes/" + owls));
    ClassDetailScreen *detail = nullptr;
    // The cast gives null while any other screen is current, so the wait ends only once the detail
    // has taken over.
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<ClassDetailScreen *>(f.router->currentScreen());
        return detail != nullptr;
    }));
    // Pushed from the list, the detail has a screen to return to; the one embedded for a teacher
    // has none.
    EXPECT_TRUE(detail->showsBackButton());
    auto *back = detail->findChild<QToolButton *>("classDetailBack");
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(f.waitFor("/classes"));
}

// The card's text buttons, "Log Today" and "Weekly Plan", in the colour the
// page draws their labels, on what the card shows under them: 4.5:1 at
// least, light and dark.
TEST(ClassListScreen, TheCardsTextButtonsReadOnTheCardInBothThemes)
{
    SchoolScreenFixture f(QStringLiteral("admin"));
    ASSERT_NE(f.open<ClassListScreen>("/classes", "classListScreen"), nullptr);
    ClassCard *card = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (card = f.find<ClassCard>("classCard_" + f.school.classId)) && card->isVisible(); }));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        // Switches the theme under a card that is already on screen, so the card must recolour
        // itself rather than be built in the new theme.
        runTask(themeModeProvider.notifier(f.scope.container())->setMode(mode));
        // Once the change of theme has run its course.
        const QColor surface = (mode == ThemeMode::Dark ? ZumbelTheme::dark() : ZumbelTheme::light()).adaptive.surface;
        ASSERT_TRUE(waitUntil([&] { return platform::ui::KitColors::of(card).surface == surface; }));
        // Lets the events still queued by the change run before the card is painted into the
        // image.
        QCoreApplication::processEvents();
        const QImage drawn = card->grab().toImage();
        for (QPushButton *button : {card->logTodayButton(), card->weeklyPlanButton()}) {
            SCOPED_TRACE(button->text().toStdString());
            // A style sheet's colour reaches the palette when the widget is polished, so this must
            // come before the palette is read.
            button->ensurePolished();
            const QColor label = button->palette().color(QPalette::ButtonText);
            // Beside the label, inside the button: what the button is drawn on.
            const QPoint beside = button->geometry().topLeft() + QPoint(4, button->height() / 2);
            // grab() gives an image in device pixels while geometry is in logical ones: at a ratio
            // of 2 the point (10, 20) is pixel (20, 40). Without the factor the sample would fall
            // on another spot.
            const QColor under = drawn.pixelColor(beside * drawn.devicePixelRatio());
            EXPECT_GE(platform::ui::contrastRatio(label, under), 4.5)
                << label.name().toStdString() << " on " << under.name().toStdString();
        }
    }
}

// Every class shows whole: the list scrolls rather than squeezing the cards,
// so each label of a card has the room its text needs, however many classes
// and from the narrowest window up.
TEST(ClassListScreen, EveryCardKeepsItsLabelsWholeAtAnyCountAndWidth)
{
    SchoolScreenFixture f(QStringLiteral("headmaster"));
    auto *list = f.open<ClassListScreen>("/classes", "classListScreen");
    ASSERT_NE(list, nullptr);
    // Counts on across the rounds instead of starting again: the first adds nothing, the second
    // adds four classes to reach 5, the third seven more to reach 12.
    int classes = 1; // the school's own
    for (const int count : {1, 5, 12}) {
        for (; classes < count; ++classes)
            addClass(f.school.schoolId, QStringLiteral("Class %1").arg(classes, 2, 10, QChar(u'0')), "#54A0FF");
        // addClass writes past the application, so the loaded list must be dropped for the new
        // classes to appear.
        f.scope.container().invalidate(schoolClassesProvider);
        QList<ClassCard *> cards;
        ASSERT_TRUE(waitUntil([&] {
            // The condition runs many times, so each try collects afresh; otherwise cards of an
            // earlier try would be counted twice.
            cards.clear();
            // isVisibleTo asks whether a card would show along with the list, so cards scrolled
            // out of view count too, while hidden ones do not.
            for (ClassCard *card : list->findChildren<ClassCard *>())
                if (card->isVisibleTo(list))
                    cards << card;
            return cards.size() == count;
        }));
        for (const int width : {720, 800, 1280}) {
            SCOPED_TRACE(QStringLiteral("%1 classes, %2 px").arg(count).arg(width).toStdString());
            // The height stays at 820 while the number of cards grows, which is what would make a
            // layout without scrolling squeeze them.
            f.window.resize(width, 820);
            // The resize has to pass through the layouts before sizes are read.
            QCoreApplication::processEvents();
            for (ClassCard *card : std::as_const(cards)) {
                const QRect inside = card->contentsRect();
                for (QWidget *part : card->findChildren<QWidget *>()) {
                    const auto *label = qobject_cast<QLabel *>(part);
                    const auto *button = qobject_cast<QPushButton *>(part);
                    const QString text = label ? label->text() : button ? button->text() : QString();
                    // Hidden parts and those without text are passed over, since only a text can
                    // be cut off.
                    if (!part->isVisibleTo(card) || text.isEmpty())
                        continue;
                    const std::string what = (part->objectName() + u' ' + text).toStdString();
                    // sizeHint is the room a part asks for its text, so anything smaller would
                    // clip it. The width check below does the same sideways.
                    EXPECT_GE(part->height(), part->sizeHint().height()) << what;
                    EXPECT_GE(part->width(), part->sizeHint().width()) << what;
                    EXPECT_TRUE(inside.contains(part->geometry())) << what;
                }
                // The text of each quick button fits beside its icon.
                for (QPushButton *button : {card->logTodayButton(), card->weeklyPlanButton()}) {
                    // Counts the text and the icon but no gap between them, hence a button must be
                    // strictly wider than this sum.
                    const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                        button->iconSize().width();
                    EXPECT_GT(button->width(), needed) << button->text().toStdString();
                    EXPECT_GE(button->height(), button->fontMetrics().height()) << button->text().toStdString();
                }
            }
        }
    }
}

TEST(ClassDetailScreen, ATeacherSeesTheOwnClassInNameOrderAndAnEmptyClassOffersAddChild)
{
    // The second argument binds the teacher to the school's own class, which is what makes the
    // list show the detail in place of cards.
    SchoolScreenFixture f(QStringLiteral("teacher"), true);
    const QString classId = f.school.classId;
    // Inserted out of order, so the order in which the rows were written cannot pass for the
    // sorted one.
    addNamedChild(f.school.schoolId, classId, "Banana", "Split");
    addNamedChild(f.school.schoolId, classId, "Apple", "Pie");
    addNamedChild(f.school.schoolId, classId, "apple", "Crumble");
    addNamedChild(f.school.schoolId, classId, "Cafe", "Bean");
    addNamedChild(f.school.schoolId, classId, "Café", "Art");
    auto *list = f.open<ClassListScreen>("/classes", "classListScreen");
    ASSERT_NE(list, nullptr);
    // The embedded detail is null until the list has built it, and its rows arrive later still, so
    // both are awaited together.
    ASSERT_TRUE(
        waitUntil([&] { return list->embeddedDetail() && list->embeddedDetail()->childRows()->keys().size() == 5; }));
    ClassDetailScreen *detail = list->embeddedDetail();
    // Embedded in the list, the detail has no screen beneath it to go back to.
    EXPECT_FALSE(detail->showsBackButton());
    EXPECT_FALSE(detail->findChild<QToolButton *>("classDetailBack")->isVisibleTo(detail));
    QStringList names;
    // Reads the names as the rows show them, in the order of keys(). The cast relies on the rows
    // being PersonRowTile.
    for (const QString &key : detail->childRows()->keys())
        names << static_cast<PersonRowTile *>(detail->childRows()->row(key))->nameLabel()->text();
    // Case is ignored: "apple Crumble" precedes "Apple Pie" because C comes before P. Accents are
    // not: "Café Art" follows "Cafe Bean" although Art comes before Bean, so the é has already
    // decided.
    EXPECT_EQ(names, QStringList({"apple Crumble", "Apple Pie", "Banana Split", "Cafe Bean", "Café Art"}));
    EXPECT_EQ(detail->findChild<platform::ui::StatusPill *>("classDetailChildrenPill")->text(), "5 children");

    // An empty class: "Add Child" for a teacher too, with the class chosen.
    const QString empty = addClass(f.school.schoolId, "Empty");
    // The teacher's list shows only the own class, so this other one is reached by pushing its
    // route directly.
    f.router->push("/classes/" + empty, true);
    ASSERT_TRUE(f.waitFor("/classes/" + empty));
    QPushButton *add = nullptr;
    // The current screen may be null or still the old one during the change, so the button is
    // looked up anew on each try and starts from null.
    ASSERT_TRUE(waitUntil([&] {
        auto *screen = f.router->currentScreen();
        add = screen ? screen->findChild<QPushButton *>("classDetailAddChild") : nullptr;
        return add && add->isVisible();
    }));
    QTest::mouseClick(add, Qt::LeftButton);
    // The chosen class travels in the query, which lets the new child's form start with it.
    EXPECT_TRUE(f.waitFor("/add-child?classId=" + empty));
}

TEST(ManageClassesScreen, DeleteDialogTextAndDeactivationKeepTheChildrensClass)
{
    AppLocalizationsEn texts;
    // The three counts cover the three wordings: no mention of children at 0, the singular at 1,
    // the plural from there on.
    EXPECT_EQ(ManageClassesScreen::deleteMessage(0, texts), "This class will be permanently deleted.");
    EXPECT_EQ(ManageClassesScreen::deleteMessage(1, texts),
              "This class has 1 child enrolled. Deleting it will unassign them.");
    EXPECT_EQ(ManageClassesScreen::deleteMessage(3, texts),
              "This class has 3 children enrolled. Deleting it will unassign them.");

    SchoolScreenFixture f;
    const QString childId = addNamedChild(f.school.schoolId, f.school.classId, "Ann", "Lee");
    // Withdrawn: keeps the class id, not counted.
    const QString gone = addNamedChild(f.school.schoolId, f.school.classId, "Ben", "Gone");
    // Withdrawn before the screen opens, so the first count it loads must already be 1 and not 2.
    serviceRequest("PATCH", "/rest/v1/children?id=eq." + gone,
                   QJsonDocument(QJsonObject{{"is_active", false}}).toJson());
    auto *screen = f.open<ManageClassesScreen>("/admin/classes", "manageClassesScreen");
    // row() is asked for this class next, so its tile has to be there first.
    ASSERT_TRUE(waitUntil([&] { return screen->tiles()->keys().contains(f.school.classId); }));
    auto *tile = screen->tiles()->row(f.school.classId);
    EXPECT_EQ(tile->findChild<platform::ui::StatusPill *>("classTileChildren")->text(), "1 children");

    auto *tileWidget = static_cast<ClassTile *>(tile);
    // Emits the tile's signal in place of a click; the dialog that follows is the real one.
    emit tileWidget->deleteRequested();
    ASSERT_TRUE(f.waitForModal("confirmAccept"));
    // The dialog counts like the pill does: the withdrawn child is left out, so the singular text
    // appears.
    EXPECT_EQ(f.inModal<QLabel>("dialogMessage")->text(),
              "This class has 1 child enrolled. Deleting it will unassign them.");
    f.clickInModal("confirmAccept");
    // The tile goes once the list no longer holds the class. The tile pointers above may be gone
    // with it and must not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return !screen->tiles()->keys().contains(f.school.classId); }));
    // Deleting leaves the row in place and only turns is_active off. If the row were missing, the
    // default of true would fail this check instead of passing it.
    EXPECT_FALSE(SchoolScreenFixture::row("classes", f.school.classId).value("is_active").toBool(true));
    // Only the class row changes: the enrolled child still carries the class id, so the link
    // survives the deactivation.
    EXPECT_EQ(SchoolScreenFixture::row("children", childId).value("class_id").toString(), f.school.classId);
}
