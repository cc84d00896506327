/*
 * Checks how one child's tile in the daily log list turns a child and an optional log into status,
 * subtitle, badge and colours. Two helpers build the child and the log from the few fields the
 * cases vary. The first two tests hand these straight to a tile through setChild; the last goes
 * through DailyLogList::setData and finds the tile by its object name. Texts are read back through
 * accessors, while the badge and the colours are also read from pixels of a grabbed image. Each
 * test installs the localizations on the parent window before it creates the tile or list below
 * it.
 */
#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/features/daily_log/daily_log_list.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_en.h"
#include "shared/zumbel_avatar.h"
#include "shared/zumbel_style_sheet.h"
#include "shared/zumbel_theme.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

// Without arguments this is a child with neither allergies nor a photo. The id "c1" is the one
// logOf() writes as childId and the one in the object name "dailyLogTile_c1" looked up below.
Child childOf(QList<ChildAllergy> allergies = {}, std::optional<QString> photo = std::nullopt)
{
    Child::Fields f;
    f.photoUrl = std::move(photo);
    f.id = QStringLiteral("c1");
    f.schoolId = QStringLiteral("school");
    f.firstName = QStringLiteral("Lerato");
    f.lastName = QStringLiteral("Mokoena");
    // Counted back from today, so the child is 14 months old on whatever day the test runs, and
    // the age text stays "14m".
    f.dateOfBirth = QDate::currentDate().addMonths(-14);
    f.allergies = std::move(allergies);
    return Child(f);
}

// Names just the log fields that decide the tile's look. Left at its defaults it is a log of a
// present child with nothing filled in, which is not the same as having no log.
struct LogShape {
    bool present = true;
    std::optional<QString> reason;
    std::optional<ArrivalMood> mood;
    std::optional<MealStatus> breakfast;
    std::optional<MealStatus> lunch;
};

// Fills the fixed fields around a shape, dated today and belonging to the child of childOf().
DailyLog logOf(const LogShape &shape)
{
    DailyLog::Fields f;
    f.id = QStringLiteral("log");
    f.childId = QStringLiteral("c1");
    f.schoolId = QStringLiteral("school");
    f.logDate = QDate::currentDate();
    f.isPresent = shape.present;
    f.absenceReason = shape.reason;
    f.arrivalMood = shape.mood;
    f.breakfastStatus = shape.breakfast;
    f.lunchStatus = shape.lunch;
    return DailyLog(f);
}

} // namespace

TEST(DailyLogChildTile, StatusAndSubtitleFollowTheFirstRuleThatHolds)
{
    struct Case {
        const char *what;
        // Empty means setChild() gets no log at all, which gives "Not started"; an untouched
        // LogShape would give "In progress".
        std::optional<LogShape> log;
        const char *language;
        QString status;
        QString subtitle;
    };
    // The expected subtitle comes from the same function the tile's age text is compared with; the
    // literal check at the end of the test keeps both from being wrong together.
    const QString age = childOf().ageDisplay(AppLocalizationsEn());
    // The cases pin the order of the rules. Absence wins over two eaten meals; two meal statuses
    // give "Complete" even when both are ateNone; one meal leaves "In progress". For the subtitle
    // a mood comes before plain "Present", and an empty reason counts as no reason.
    const Case cases[] = {
        {"no log shows the age", std::nullopt, "en", "Not started", age},
        {"absent with meals stays absent",
         LogShape{.present = false, .reason = "Flu", .breakfast = MealStatus::ateWell, .lunch = MealStatus::ateWell},
         "en", "Absent", "Flu"},
        {"absent with an empty reason", LogShape{.present = false, .reason = ""}, "en", "Absent", "Marked absent"},
        {"absent, Afrikaans", LogShape{.present = false}, "af", "Afwesig", "As afwesig gemerk"},
        {"present, breakfast only", LogShape{.breakfast = MealStatus::ateSome}, "en", "In progress", "Present"},
        {"both meals eaten none is still complete",
         LogShape{.mood = ArrivalMood::tired, .breakfast = MealStatus::ateNone, .lunch = MealStatus::ateNone}, "en",
         "Complete", "😴 Tired"},
        {"mood, Afrikaans", LogShape{.mood = ArrivalMood::happy}, "af", "Besig", "😊 Gelukkig"},
    };
    for (const Case &c : cases) {
        QWidget window;
        // The tile's texts depend on the localizations of its window, so the language is in place
        // before the tile is created.
        AppLocalizations::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
        // The window owns the tile and deletes it at the end of the iteration.
        auto *tile = new DailyLogChildTile(&window);
        tile->setChild(childOf(), c.log ? std::optional(logOf(*c.log)) : std::nullopt);
        EXPECT_EQ(tile->statusText(), c.status) << c.what;
        EXPECT_EQ(tile->subtitle(), c.subtitle) << c.what;
        // The name is struck out for an absent child alone; both languages' words for it are
        // listed because the status text is already translated.
        EXPECT_EQ(tile->nameFont().strikeOut(), c.status == "Absent" || c.status == "Afwesig") << c.what;
        // A screen reader hears what the tile shows.
        EXPECT_EQ(tile->accessibleName(), "Lerato Mokoena") << c.what;
        EXPECT_EQ(tile->accessibleDescription(), c.status + ", " + c.subtitle) << c.what;
    }
    // Below 24 months the age is in months.
    EXPECT_EQ(age, "14m");
}

TEST(DailyLogChildTile, AllergyBadgeOnlyForSevereOrAnaphylactic)
{
    const auto allergy = [](AllergenSeverity severity) {
        return ChildAllergy(QStringLiteral("a"), QStringLiteral("Peanuts"), severity, std::nullopt, std::nullopt);
    };
    struct Case {
        QList<ChildAllergy> allergies;
        bool badge;
    };
    // One severe entry among milder ones is enough for the badge, so the whole list has to be
    // looked through and not just its first entry.
    const Case cases[] = {
        {{}, false},
        {{allergy(AllergenSeverity::mild), allergy(AllergenSeverity::moderate)}, false},
        {{allergy(AllergenSeverity::mild), allergy(AllergenSeverity::severe)}, true},
        {{allergy(AllergenSeverity::anaphylactic)}, true},
    };
    // darker(115) divides the colour's brightness by 1.15, which sets the badge apart from the
    // plain red used for absence.
    const QColor badgeColor = daily_log_palette::red().darker(115);
    for (const Case &c : cases) {
        QWidget window;
        AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
        auto *tile = new DailyLogChildTile(&window);
        tile->setChild(childOf(c.allergies), std::nullopt);
        // Widens the tile before it is grabbed and keeps the height it already has.
        tile->resize(500, tile->height());
        EXPECT_EQ(tile->showsAllergyBadge(), c.badge) << c.allergies.size();
        EXPECT_EQ(tile->accessibleDescription().endsWith(", Allergy"), c.badge) << c.allergies.size();
        // The badge is drawn in its own red, found nowhere else on the tile.
        const QImage drawn = tile->grab().toImage();
        int red = 0;
        // Counts exact matches. Pixels blended at smoothed edges have other values and are not
        // counted.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                red += drawn.pixel(x, y) == badgeColor.rgb();
        // More than 100 matching pixels means a filled area, not a few stray ones; the count is
        // printed to show how far off a failure was.
        EXPECT_EQ(red > 100, c.badge) << c.allergies.size() << " " << red;
    }
}

// A tile already shown follows a new status and a new theme, its dot too,
// whether painted or a widget above the child's picture.
TEST(DailyLogChildTile, ShownTileTakesTheColoursOfItsStatusAndTheme)
{
    QWidget window;
    AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    platform::state::ProviderContainer container;
    auto *list = new DailyLogList(container, &window);
    list->resize(600, 300);
    window.resize(600, 300);
    window.show();
    const QColor red = daily_log_palette::red();
    const QColor green = daily_log_palette::green();
    // The expected colours are functions of the theme's colours, so one table serves light and
    // dark.
    struct Case {
        const char *what;
        bool dark;
        std::optional<LogShape> log;
        // Expected, from the theme's colours.
        std::function<QColor(const ZumbelAdaptiveColors &)> card, border, status;
    };
    const auto surface = [](const ZumbelAdaptiveColors &c) { return c.surface; };
    // The order matters: list and window live through the whole table, so each case after the
    // first also checks the change from the one before. The last goes from dark back to light with
    // the same missing log. The absent card is the surface moved 8% of the way towards red.
    const Case cases[] = {
        {"no log", false, std::nullopt, surface, [](const auto &c) { return c.border; },
         [](const auto &c) { return c.textHint; }},
        {"absent", false, LogShape{.present = false}, [red](const auto &c) { return lerpColor(c.surface, red, 0.08); },
         [red](const auto &) { return red; }, [red](const auto &) { return red; }},
        {"complete", false, LogShape{.breakfast = MealStatus::ateWell, .lunch = MealStatus::ateSome}, surface,
         [green](const auto &) { return green; }, [green](const auto &) { return green; }},
        {"complete, dark", true, LogShape{.breakfast = MealStatus::ateWell, .lunch = MealStatus::ateSome}, surface,
         [green](const auto &) { return green; }, [green](const auto &) { return green; }},
        {"no log, dark", true, std::nullopt, surface, [](const auto &c) { return c.border; },
         [](const auto &c) { return c.textHint; }},
        {"no log, light again", false, std::nullopt, surface, [](const auto &c) { return c.border; },
         [](const auto &c) { return c.textHint; }},
    };
    // Nothing listens there: the picture stays empty, its widget is made all the same.
    const QString picture = QStringLiteral("http://127.0.0.1:9/lerato.jpg");
    for (const bool withPicture : {false, true}) {
        for (const Case &c : cases) {
            const ZumbelThemeData theme = c.dark ? ZumbelTheme::dark() : ZumbelTheme::light();
            // The screen draws its list again when the theme changes.
            ZumbelStyleSheet::apply(&window, theme);
            list->setData({.children = {childOf({}, withPicture ? std::optional(picture) : std::nullopt)},
                           .logs = c.log ? QList<DailyLog>{logOf(*c.log)} : QList<DailyLog>(),
                           .classId = QStringLiteral("class"),
                           .date = QDateTime::currentDateTime(),
                           .childId = std::nullopt,
                           .isToday = true,
                           .loaded = true});
            // Lets posted events run, so the tile is looked up and grabbed after the update has
            // settled.
            QApplication::processEvents();
            // Looked up again in each round, so the test does not rely on setData() keeping the
            // same tile object.
            auto *tile = list->findChild<DailyLogChildTile *>(QStringLiteral("dailyLogTile_c1"));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->findChild<ZumbelAvatar *>() != nullptr, withPicture) << c.what;
            const QImage card = tile->grab().toImage();
            const ZumbelAdaptiveColors &colors = theme.adaptive;
            const QString what = QString::fromLatin1(c.what) + (withPicture ? " with a picture" : "");
            // Three sample points: just under the top edge in the middle for the card's fill, the
            // leftmost column at half height for the border, and the centre of the status dot.
            EXPECT_EQ(card.pixelColor(card.width() / 2, 4), c.card(colors)) << what.toStdString();
            EXPECT_EQ(card.pixelColor(0, card.height() / 2), c.border(colors)) << what.toStdString();
            EXPECT_EQ(card.pixelColor(tile->statusDotRect().center()), c.status(colors)) << what.toStdString();
            EXPECT_EQ(tile->statusColor(), c.status(colors)) << what.toStdString();
        }
    }
}
