// The class form sheet against the stand-in: sections of a new class, an
// edit whose sections cannot be read, and a section save that fails once.
#include "app/core/widgets/keyed_column.h"
#include "app/features/classes/class_form_sheet.h"
#include "app/features/classes/class_tile.h"
#include "app/features/classes/manage_classes_screen.h"
#include "platform/ui/spinner.h"
#include "platform/ui/switch_row.h"
#include "tests/app/features/children/school_screen_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Signs in with the base's default role, admin, and stands on the manage classes screen with the
// school's own class listed, so a test can open the sheet at once. Saves go through the real form,
// failNext breaks a chosen request on the way, and classesNamed and configOf then read what
// reached the tables.
struct ClassFormFixture : SchoolScreenFixture {
    ManageClassesScreen *screen = nullptr;

    ClassFormFixture()
    {
        screen = open<ManageClassesScreen>("/admin/classes", "manageClassesScreen");
        // openEdit looks its tile up by class id, so the tile has to be listed before a test
        // starts.
        EXPECT_TRUE(waitUntil([&] { return screen->tiles()->keys().contains(school.classId); }));
    }
    // Looked up anew on each call. Null means that no modal is open or that the top one holds no
    // form, which the tests take as the sign that a save has closed the sheet.
    ClassFormSheet *sheet() const { return top() ? top()->findChild<ClassFormSheet *>() : nullptr; }
    void openNew()
    {
        QTest::mouseClick(get("manageClassesAdd"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    }
    void openEdit(const QString &classId)
    {
        // Emits the tile's signal in place of a click. The cast relies on the rows of this column
        // being ClassTile, and classId must already be listed.
        emit static_cast<ClassTile *>(screen->tiles()->row(classId))->editRequested();
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    }
    void typeName(const QString &name)
    {
        auto *edit = inModal<QLineEdit>("classFormName");
        // keyClicks types into the text already there, so without this an edit would extend the
        // old name.
        edit->clear();
        QTest::keyClicks(edit, name);
    }
    QJsonArray classesNamed(const QString &name) const
    {
        // The match is exact, so a row found under the plain name also shows that spaces typed
        // around it were dropped.
        return serviceSelect("classes?select=*&school_id=eq." + school.schoolId + "&name=eq." + name);
    }
    static QJsonArray configOf(const QString &classId)
    {
        return serviceSelect("class_daily_log_config?select=*&class_id=eq." + classId);
    }
};

} // namespace

TEST(ClassFormSheet, CapacityIsDigitsOnlyAndTooLargeIsNone)
{
    struct Case {
        const char *text;
        std::optional<int> capacity;
    };
    // Spaces around a number are ignored and "0" stays a real zero, unlike the empty text.
    // 99999999999 lies above the int maximum of 2147483647 and gives no capacity rather than a
    // wrapped number.
    const Case cases[] = {{"", std::nullopt}, {" 20 ", 20}, {"0", 0}, {"99999999999", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(ClassFormSheet::parseCapacity(c.text), c.capacity) << c.text;
}

TEST(ClassFormSheet, ANewClassSavesTheDefaultSections)
{
    ClassFormFixture f;
    f.openNew();
    const QString name = uniqueName("Sunflowers");
    f.typeName("  " + name + " ");
    // Typed key by key, so the field itself has to refuse the x: "2x0" leaves "20".
    QTest::keyClicks(f.inModal<QLineEdit>("classFormCapacity"), "2x0");
    EXPECT_EQ(f.inModal<QLineEdit>("classFormCapacity")->text(), "20");
    f.clickInModal("classFormSave");
    ASSERT_TRUE(waitUntil([&] { return f.sheet() == nullptr; }));
    const QJsonArray classes = f.classesNamed(name);
    ASSERT_EQ(classes.size(), 1);
    const QJsonObject created = classes.at(0).toObject();
    EXPECT_EQ(created.value("color").toString(), "#FF6B6B");
    EXPECT_EQ(created.value("capacity").toInt(), 20);
    // No age group was entered, and it is stored as null, not as an empty string.
    EXPECT_TRUE(created.value("age_group").isNull());
    const QJsonArray config = ClassFormFixture::configOf(created.value("id").toString());
    ASSERT_EQ(config.size(), 1);
    const QJsonObject flags = config.at(0).toObject();
    EXPECT_TRUE(flags.value("track_mood").toBool());
    EXPECT_TRUE(flags.value("track_meals").toBool());
    // The default of true makes a missing or null flag fail here instead of passing as off.
    for (const char *off :
         {"track_sleep", "track_potty", "track_nappy", "track_activities", "track_sunscreen", "track_milk"})
        EXPECT_FALSE(flags.value(off).toBool(true)) << off;
    // The list reloads with the new class.
    EXPECT_TRUE(waitUntil([&] { return f.screen->tiles()->keys().contains(created.value("id").toString()); }));
}

TEST(ClassFormSheet, EditingWhileTheSectionsCannotBeReadSavesTheRowOnly)
{
    ClassFormFixture f;
    // Armed before the sheet opens, because opening it starts the read that must fail.
    f.failNext("GET", "class_daily_log_config");
    f.openEdit(f.school.classId);
    // The read failed: the spinner stays in place of the switches.
    ASSERT_TRUE(waitUntil([&] { return f.failuresLeft() == 0; }));
    // The count reaches zero when the transport answers, before the sheet has dealt with the
    // answer. The pause gives it time to show the switches by mistake.
    QTest::qWait(100);
    EXPECT_TRUE(f.inModal("classFormConfigSpinner")->isVisible());
    EXPECT_FALSE(f.inModal("classFormToggles")->isVisible());
    const QString name = uniqueName("Renamed");
    f.typeName(name);
    f.inModal<QLineEdit>("classFormCapacity")->clear();
    f.clickInModal("classFormSave");
    ASSERT_TRUE(waitUntil([&] { return f.sheet() == nullptr; }));
    const QJsonObject row = SchoolScreenFixture::row("classes", f.school.classId);
    EXPECT_EQ(row.value("name").toString(), name);
    EXPECT_TRUE(row.value("capacity").isNull());
    // The class had no section row, and a save that never learned the sections must not write one
    // from defaults.
    EXPECT_TRUE(ClassFormFixture::configOf(f.school.classId).isEmpty());
}

TEST(ClassFormSheet, EditingCarriesTheSectionsRead)
{
    ClassFormFixture f;
    // Mood is off here while a new class starts with it on, so the result tells the values read
    // from the defaults.
    serviceInsert("class_daily_log_config",
                  {{"class_id", f.school.classId},
                   {"school_id", f.school.schoolId},
                   {"track_mood", false},
                   {"track_meals", true},
                   {"track_activities", true}});
    f.openEdit(f.school.classId);
    ASSERT_TRUE(waitUntil([&] { return f.inModal("classFormToggles") && f.inModal("classFormToggles")->isVisible(); }));
    auto *mood = f.inModal<platform::ui::SwitchRow>("classFormToggle_moodTracking");
    EXPECT_FALSE(mood->isChecked());
    QTest::mouseClick(f.inModal("classFormToggle_sleepTracking"), Qt::LeftButton);
    f.clickInModal("classFormSave");
    ASSERT_TRUE(waitUntil([&] { return f.sheet() == nullptr; }));
    const QJsonArray config = ClassFormFixture::configOf(f.school.classId);
    // Still one row: the save changed the one inserted above and added no second.
    ASSERT_EQ(config.size(), 1);
    const QJsonObject flags = config.at(0).toObject();
    EXPECT_FALSE(flags.value("track_mood").toBool(true));
    EXPECT_TRUE(flags.value("track_sleep").toBool());
    EXPECT_TRUE(flags.value("track_activities").toBool()); // carried over, no switch of its own
}

TEST(ClassFormSheet, ASectionSaveFailingOnceLeavesOneClass)
{
    ClassFormFixture f;
    f.openNew();
    const QString name = uniqueName("Tadpoles");
    f.typeName(name);
    // Only the section write fails, so the class row is already stored when the error appears.
    f.failNext("POST", "class_daily_log_config");
    f.clickInModal("classFormSave");
    ASSERT_TRUE(f.waitForMessage("Error: "));
    ASSERT_NE(f.sheet(), nullptr);
    // The second press has to wait until the first save has ended.
    ASSERT_TRUE(waitUntil([&] { return !f.sheet()->isSaving(); }));
    EXPECT_EQ(f.classesNamed(name).size(), 1);

    // failNext covered one request, so this try goes through. It has to carry on with the class
    // already created, or the name would be found twice below.
    f.clickInModal("classFormSave");
    ASSERT_TRUE(waitUntil([&] { return f.sheet() == nullptr; }));
    const QJsonArray classes = f.classesNamed(name);
    ASSERT_EQ(classes.size(), 1);
    EXPECT_EQ(ClassFormFixture::configOf(classes.at(0).toObject().value("id").toString()).size(), 1);
}
