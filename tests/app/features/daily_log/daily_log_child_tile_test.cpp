#include "app/features/daily_log/daily_log_child_tile.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/status_pill.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zumbel;

namespace {

Child childOf(QList<ChildAllergy> allergies = {})
{
    Child::Fields f;
    f.id = QStringLiteral("c1");
    f.schoolId = QStringLiteral("school");
    f.firstName = QStringLiteral("Lerato");
    f.lastName = QStringLiteral("Mokoena");
    f.dateOfBirth = QDate::currentDate().addMonths(-14);
    f.allergies = std::move(allergies);
    return Child(f);
}

struct LogShape {
    bool present = true;
    std::optional<QString> reason;
    std::optional<ArrivalMood> mood;
    std::optional<MealStatus> breakfast;
    std::optional<MealStatus> lunch;
};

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
        std::optional<LogShape> log;
        const char *language;
        QString status;
        QString subtitle;
    };
    const QString age = childOf().ageDisplay();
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
        AppLocalizations::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
        auto *tile = new DailyLogChildTile(&window);
        tile->setChild(childOf(), c.log ? std::optional(logOf(*c.log)) : std::nullopt);
        EXPECT_EQ(tile->findChild<platform::ui::StatusPill *>("tileStatus")->text(), c.status) << c.what;
        EXPECT_EQ(tile->subtitle(), c.subtitle) << c.what;
        const QFont name = tile->findChild<QLabel *>("tileName")->font();
        EXPECT_EQ(name.strikeOut(), c.status == "Absent" || c.status == "Afwesig") << c.what;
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
    const Case cases[] = {
        {{}, false},
        {{allergy(AllergenSeverity::mild), allergy(AllergenSeverity::moderate)}, false},
        {{allergy(AllergenSeverity::mild), allergy(AllergenSeverity::severe)}, true},
        {{allergy(AllergenSeverity::anaphylactic)}, true},
    };
    for (const Case &c : cases) {
        QWidget window;
        AppLocalizations::install(&window, lookupAppLocalizations(QStringLiteral("en")));
        auto *tile = new DailyLogChildTile(&window);
        tile->setChild(childOf(c.allergies), std::nullopt);
        EXPECT_EQ(tile->findChild<QLabel *>("tileAllergyBadge")->isVisibleTo(&window), c.badge) << c.allergies.size();
    }
}
