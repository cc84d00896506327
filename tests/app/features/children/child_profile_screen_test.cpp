// The child profile as a teacher and as a headmaster, and the edit sheet.
#include "app/core/router/router_providers.h"
#include "app/features/children/child_details_tab.h"
#include "app/features/children/child_form_parts.h"
#include "app/features/children/child_profile_screen.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/edit_child_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_af.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/locale_notifier.h"
#include "tests/app/features/children/school_screen_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Checks the child profile against a stored child: what a teacher sees, how texts follow the
// language, and what an edit by a headmaster or an admin changes. ProfileFixture stores the child
// first and then opens its page, because the route is built from the new id. Edits go through the
// sheet over the profile, and are then checked in the row, on the page behind and in the class
// lists held by the provider container. The last test needs neither service nor router and builds
// the details tab from values in memory.
QString addProfiledChild(const StaffSchool &school)
{
    const QString id = serviceInsert("children",
                                     {{"school_id", school.schoolId},
                                      {"class_id", school.classId},
                                      {"first_name", "Mia"},
                                      {"last_name", "Botha"},
                                      {"date_of_birth", "2021-03-05"},
                                      {"enrollment_date", "2024-01-10"},
                                      {"gender", "female"},
                                      {"photo_consent", false},
                                      {"medical_notes", "Asthma pump in bag"},
                                      {"is_active", true}})
                           .value("id")
                           .toString();
    // One allergy of each severity the tests tell apart. The mild one is there to be left out of
    // the alert line.
    for (const auto &[allergen, severity] :
         {std::pair{"Peanuts", "anaphylactic"}, std::pair{"Dust", "mild"}, std::pair{"Eggs", "severe"}})
        serviceInsert("child_allergies", {{"child_id", id}, {"allergen", allergen}, {"severity", severity}});
    return id;
}

// The page is visible before its child has loaded, so the constructor also waits for the name.
// Tests may then read the other texts that come with the child.
struct ProfileFixture : SchoolScreenFixture {
    QString childId;
    ChildProfileScreen *screen = nullptr;

    explicit ProfileFixture(const QString &role, bool classBound = false) : SchoolScreenFixture(role, classBound)
    {
        childId = addProfiledChild(school);
        screen = open<ChildProfileScreen>("/child/" + childId, "childProfileScreen");
        EXPECT_TRUE(waitUntil([&] { return !shown("childProfileName").isEmpty(); }));
    }
};

} // namespace

// The same page without the right to edit. It also follows the two buttons that lead away from it
// and checks what each hands on to the next route.
TEST(ChildProfileScreen, AsATeacherShowsTheDetailsWithoutEditing)
{
    ProfileFixture f(QStringLiteral("teacher"), true);
    EXPECT_EQ(f.shown("childProfileName"), "Mia Botha");
    // The edit button exists for a teacher too and is merely hidden, so the test waits for the
    // widget and then asks whether it is visible. Expecting it to be absent would fail.
    ASSERT_TRUE(waitUntil([&] { return f.find("childProfileEdit") != nullptr; }));
    EXPECT_FALSE(f.get("childProfileEdit")->isVisible());
    EXPECT_FALSE(f.screen->canEdit());
    // Only the severe and anaphylactic allergies.
    const QString alert = f.shown("allergyAlertLine");
    EXPECT_TRUE(alert.contains("Peanuts (ANAPHYLACTIC)")) << alert.toStdString();
    EXPECT_TRUE(alert.contains("Eggs (Severe)")) << alert.toStdString();
    EXPECT_FALSE(alert.contains("Dust")) << alert.toStdString();
    EXPECT_NE(f.find("childAllergyChip"), nullptr);
    // The day is shown without a leading zero: 2021-03-05 becomes "5 March 2021".
    EXPECT_EQ(f.shown("detailDateOfBirth"), "5 March 2021");
    EXPECT_EQ(f.shown("detailEnrolled"), "10 January 2024");
    EXPECT_EQ(f.shown("detailGender"), "Female");
    EXPECT_EQ(f.shown("detailPhotoConsent"), "Not granted");
    EXPECT_NE(f.find("medicalNotesCard"), nullptr);
    // The child was stored with medical notes but no dietary ones, and a note that isn't there
    // gets no card at all, not an empty one.
    EXPECT_EQ(f.find("dietaryNotesCard"), nullptr);

    f.click("childIncidentsButton");
    ASSERT_TRUE(f.waitFor("/child/" + f.childId + "/incidents"));
    // The path carries only the id. The child's name travels beside it as the route's extra value.
    EXPECT_EQ(f.router->currentState().extra.as<QString>(), std::optional<QString>("Mia Botha"));
    // The daily log button is on the profile, so the test has to come back before it can press it.
    f.router->pop();
    ASSERT_TRUE(f.waitFor("/child/" + f.childId));
    f.click("childDailyLogButton");
    ASSERT_TRUE(f.waitFor("/daily-log/" + f.school.classId));
    // This route is addressed by class, so the child to show has to come along in the extra map.
    const auto extra = f.router->currentState().extra.as<QVariantMap>();
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->value("childId").toString(), f.childId);
}

// The two genders the forms write show in the page's language, as the forms
// show them; any other stored text as it came, first letter upper-cased. So
// do the allergies' severities.
TEST(ChildProfileScreen, TheGenderShowsInTheLanguageOfThePage)
{
    // Both languages are built directly, so the mapping can be compared side by side without
    // changing the app's locale.
    AppLocalizationsEn en;
    AppLocalizationsAf af;
    struct Case {
        const char *stored;
        const char *english;
        const char *afrikaans;
    };
    // Case doesn't matter for the two known genders: "Male" gives "Manlik" just as "male" does.
    // "other" has no translation and becomes "Other" in both languages, and empty text stays
    // empty.
    const Case cases[] = {
        {"male", "Male", "Manlik"},
        {"female", "Female", "Vroulik"},
        {"Male", "Male", "Manlik"},
        {"other", "Other", "Other"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(child_form::genderShown(c.stored, en), c.english) << c.stored;
        EXPECT_EQ(child_form::genderShown(c.stored, af), c.afrikaans) << c.stored;
    }

    // The second half leaves a page open while the language changes, which the direct calls above
    // can't show.
    ProfileFixture f(QStringLiteral("teacher"), true);
    ASSERT_TRUE(waitUntil([&] { return f.shown("detailGender") == "Female"; }));
    EXPECT_EQ(f.shown("childGenderChip"), "Female");
    // Runs the change to its end, but the page redraws in its own time, hence the wait after it.
    // The page is not reopened.
    runTask(localeProvider.notifier(f.scope.container())->setLocale(QStringLiteral("af")));
    ASSERT_TRUE(waitUntil([&] { return f.shown("detailGender") == "Vroulik"; }))
        << f.shown("detailGender").toStdString();
    EXPECT_EQ(f.shown("childGenderChip"), "Vroulik");
    // Read once, as soon as the gender has changed, so the alert line must have been translated by
    // then too. The allergen itself stays as stored; only the severity is translated.
    const QString alert = f.shown("allergyAlertLine");
    EXPECT_TRUE(alert.contains("Peanuts (ANAFILAKTIES)") && alert.contains("Eggs (Ernstig)")) << alert.toStdString();
}

// Follows one edit to all the places that show it: the row, the name on the profile, and the lists
// of the class the child leaves and the class it joins.
TEST(ChildProfileScreen, AsAHeadmasterAnEditMovingTheChildReloadsBothClassLists)
{
    ProfileFixture f(QStringLiteral("headmaster"));
    // The right to edit is not known at once, so both the page's own answer and the visible button
    // are waited for.
    ASSERT_TRUE(waitUntil([&] { return f.screen->canEdit() && f.get("childProfileEdit")->isVisible(); }));
    const QString otherClass = createClass(f.school.schoolId, "Owls");
    auto &container = f.scope.container();
    // Added elsewhere: the school's classes are read again, as the class
    // list below the profile would after a reconnection.
    container.invalidate(schoolClassesProvider);
    // Both class lists read once, as the class screens would have.
    runTask(container.future(classChildrenProvider(f.school.classId)));
    // The new class starts empty, so the single child found there at the end can only be the one
    // that was moved.
    EXPECT_TRUE(runTask(container.future(classChildrenProvider(otherClass))).isEmpty());

    f.click("childProfileEdit");
    ASSERT_TRUE(f.waitForModal("editChildSheet"));
    auto *classChoice = f.inModal<QComboBox>("editChildClass");
    // The sheet's class choices arrive on their own, so wait until the new class is among them
    // before choosing it.
    ASSERT_TRUE(waitUntil([&] { return classChoice->findData(otherClass) >= 0; }));
    // The row holds "female" while the choice's value is "Female". The sheet has to match the two,
    // and the save turns it back to lower case.
    EXPECT_EQ(f.inModal<QComboBox>("editChildGender")->currentData().toString(), "Female");
    SchoolScreenFixture::choose(classChoice, otherClass);
    // The child has medical notes, so the blanks clear them: the column ends as null, not as a row
    // of blanks.
    f.inModal<QPlainTextEdit>("editChildMedical")->setPlainText("   ");
    f.inModal<QPlainTextEdit>("editChildDietary")->setPlainText("  No dairy ");
    auto *first = f.inModal<QLineEdit>("editChildFirstName");
    first->setText("  Mila ");
    f.clickInModal("editChildSave");
    // No modal left on top means the sheet has closed, which it does once the save has gone
    // through.
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));

    const QJsonObject row = SchoolScreenFixture::row("children", f.childId);
    EXPECT_EQ(row.value("first_name").toString(), "Mila");
    EXPECT_EQ(row.value("class_id").toString(), otherClass);
    EXPECT_EQ(row.value("gender").toString(), "female");
    // The date was not touched in the sheet and must come through the save unchanged.
    EXPECT_EQ(row.value("date_of_birth").toString(), "2021-03-05");
    EXPECT_TRUE(row.value("medical_notes").isNull());
    EXPECT_EQ(row.value("dietary_notes").toString(), "No dairy");
    EXPECT_TRUE(waitUntil([&] { return f.shown("childProfileName") == "Mila Botha"; }));
    // The former class no longer lists the child; the new one does.
    EXPECT_TRUE(waitUntil([&] {
        // A provider that reloads can still hold its former value, so having a value isn't enough.
        // Both lists must also have stopped loading before their contents count.
        const auto before = container.read(classChildrenProvider(f.school.classId));
        const auto after = container.read(classChildrenProvider(otherClass));
        return before.hasValue() && !before.isLoading() && before.value().isEmpty() && after.hasValue() &&
            !after.isLoading() && after.value().size() == 1;
    }));
}

TEST(ChildProfileScreen, EditSheetValidatesAndKeepsAValueTheChoicesLack)
{
    SchoolScreenFixture f(QStringLiteral("admin"));
    // A child the forms would not have made: no class, a gender outside the two choices, and a
    // birth date too early to select. Each must be handled when the sheet opens and saves.
    const QString id = serviceInsert("children",
                                     {{"school_id", f.school.schoolId},
                                      {"first_name", "Sam"},
                                      {"last_name", "Nel"},
                                      {"date_of_birth", "2010-01-01"},
                                      {"gender", "other"},
                                      {"is_active", true}})
                           .value("id")
                           .toString();
    f.open<ChildProfileScreen>("/child/" + id, "childProfileScreen");
    ASSERT_TRUE(waitUntil([&] {
        auto *edit = f.find("childProfileEdit");
        return edit && edit->isVisible();
    }));
    f.click("childProfileEdit");
    ASSERT_TRUE(f.waitForModal("editChildSheet"));
    // No class: the save stops with the class's message and writes nothing.
    f.clickInModal("editChildSave");
    ASSERT_TRUE(waitUntil([&] { return f.inModal<QLabel>("editChildClassFieldError")->isVisible(); }));
    EXPECT_EQ(f.inModal<QLabel>("editChildClassFieldError")->text(), "Please select a class");
    // The sheet adds the stored gender as a choice of its own, so the save at the end writes
    // "other" back and doesn't replace it.
    EXPECT_EQ(f.inModal<QComboBox>("editChildGender")->currentData().toString(), "Other");

    // The stored date lies before the first selectable one: the picker opens there.
    auto *sheet = f.top()->findChild<EditChildSheet *>();
    sheet->pickDob();
    ASSERT_TRUE(f.waitForModal("pickerOk"));
    // The picker is now the topmost modal, so top() finds its calendar. The sheet below is reached
    // through the pointer taken before the picker opened.
    EXPECT_EQ(f.top()->findChild<QCalendarWidget *>()->selectedDate(), EditChildSheet::firstSelectableDate());
    f.pickDate(QDate(2021, 3, 5));
    ASSERT_TRUE(waitUntil([&] { return sheet->dateOfBirth() == QDate(2021, 3, 5); }));
    auto *classChoice = f.inModal<QComboBox>("editChildClass");
    ASSERT_TRUE(waitUntil([&] { return classChoice->findData(f.school.classId) >= 0; }));
    SchoolScreenFixture::choose(classChoice, f.school.classId);
    // The same press as before, now with a class chosen, so this time nothing holds the save back.
    f.clickInModal("editChildSave");
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    const QJsonObject row = SchoolScreenFixture::row("children", id);
    EXPECT_EQ(row.value("gender").toString(), "other");
    EXPECT_EQ(row.value("date_of_birth").toString(), "2021-03-05");
    EXPECT_EQ(row.value("class_id").toString(), f.school.classId);
}

// Each info pill shows its own symbol beside its text: the action required
// of an allergy, a condition's medication and its action plan.
TEST(ChildDetailsTab, InfoPillsShowTheirIconsBesideTheirTexts)
{
    // The child is put together in memory with just what the tab needs, so the test runs without a
    // stored row or a page.
    Child::Fields f;
    f.id = QStringLiteral("c1");
    f.firstName = QStringLiteral("Mia");
    f.lastName = QStringLiteral("Botha");
    f.dateOfBirth = QDate(2021, 3, 5);
    // Of the optional texts only the required action is given here, and the condition below has
    // its medication and plan. Those three are the only pills expected.
    f.allergies = {ChildAllergy(QStringLiteral("a1"), QStringLiteral("Peanuts"), AllergenSeverity::severe, std::nullopt,
                                QStringLiteral("Give the pen"))};
    f.conditions = {ChildCondition(QStringLiteral("k1"), QStringLiteral("Asthma"), std::nullopt,
                                   QStringLiteral("Inhaler"), QStringLiteral("Sit upright"))};
    QWidget window;
    const auto texts = lookupAppLocalizations(QStringLiteral("en"));
    AppLocalizations::install(&window, texts);
    auto *tab = new ChildDetailsTab(&window);
    tab->setChild(Child(f), *texts);

    const QList<QWidget *> pills = tab->findChildren<QWidget *>(QStringLiteral("childInfoPill"));
    QStringList shown;
    QList<QImage> icons;
    for (QWidget *pill : pills) {
        auto *text = pill->findChild<QLabel *>(QStringLiteral("childInfoPillText"));
        auto *icon = pill->findChild<QLabel *>(QStringLiteral("childInfoPillIcon"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(icon, nullptr) << text->text().toStdString();
        shown << text->text();
        const QImage image = icon->pixmap().toImage();
        // A pixmap being set doesn't mean something is drawn. The loop looks for one pixel that
        // isn't fully transparent and stops at the first; an image without a size has none and
        // fails.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << "no symbol beside " << text->text().toStdString();
        icons << image;
    }
    // The order counts: the allergy's action comes before the condition's two pills. Only the
    // medication has a label in front; the other two texts stand as entered.
    EXPECT_EQ(shown, (QStringList{"Give the pen", "Medication: Inhaler", "Sit upright"}));
    // Stops here on any other count, since the lines below index three images. They compare each
    // pair, so two pills sharing a symbol would be noticed.
    ASSERT_EQ(icons.size(), 3);
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    EXPECT_NE(icons[0], icons[2]);
}
