// The event form against the stand-in: the defaults of a new event, the class
// rule of "Specific classes", what an edit writes, and a refused save.
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/calendar/event_form_sheet.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/switch_row.h"
#include "tests/app/features/calendar/calendar_fixture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// An administrator on the calendar with helpers for the form. Each helper looks in the topmost
// sheet when it is called, so form() turning null is how the tests see that the sheet has closed,
// and the other helpers may be used only while it is open.
struct FormFixture : SignedInFixture {
    explicit FormFixture(const std::function<void(const StaffSchool &)> &before = {})
        : SignedInFixture(QStringLiteral("admin"), false, QStringLiteral("/calendar"), before)
    {
        // The form is handed the class list as it stands: wait for it.
        EXPECT_TRUE(waitUntil([&] { return screen()->selectedClassId().has_value(); }));
    }
    CalendarScreen *screen() const { return get<CalendarScreen>("calendarScreen"); }
    EventFormSheet *form() const { return inModal<EventFormSheet>("eventFormSheet"); }
    void typeTitle(const QString &text)
    {
        // Cleared first because keyClicks adds to what is there: in an edit the old title would
        // otherwise stay in front of the new one.
        auto *field = inModal<QLineEdit>("eventTitleField");
        field->clear();
        QTest::keyClicks(field, text);
    }
    void chooseChip(const QString &group, const QString &key)
    {
        auto *chip = inModal<platform::ui::ChipGroup>(group)->chip(key);
        // A chip may just have been revealed by another choice and have no size yet. mouseClick
        // aims at the centre of the widget, so it waits until the chip has been laid out. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return chip->isVisible() && chip->width() > 0; }));
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    void save() { QTest::mouseClick(inModal("eventSaveButton"), Qt::LeftButton); }
    // Limited to the fixture's own school, so an empty result or a count of one holds even when
    // other tests have left events behind.
    QJsonArray rows() const { return serviceSelect("calendar_events?school_id=eq." + school.schoolId); }
    QList<EventTile *> tiles() const { return window.findChildren<EventTile *>(); }
    // Opens the form the way a user does, through the tile's menu, and returns once the sheet is
    // there.
    void edit(EventTile *tile)
    {
        for (QAction *action : tile->menuButton()->menu()->actions())
            if (action->data() == QStringLiteral("edit"))
                action->trigger();
        ASSERT_TRUE(waitUntil([&] { return form() != nullptr; }));
    }
};

} // namespace

TEST(EventFormSheet, ANewEventKeepsItsDefaults)
{
    FormFixture f;
    const QDate day = QDate::currentDate();
    f.click("calendarAddEvent");
    ASSERT_TRUE(waitUntil([&] { return f.form() != nullptr; }));
    EXPECT_EQ(f.inModal<QLabel>("eventFormHeading")->text(), "New Event");
    EXPECT_EQ(f.form()->startDate(), day);
    EXPECT_EQ(f.form()->endDate(), day);
    // The count of days is hidden while start and end are the same day; the next test sees it for
    // a longer event.
    EXPECT_FALSE(f.inModal("eventDaysLabel")->isVisibleTo(f.form()));
    EXPECT_EQ(f.inModal<platform::ui::ChoiceChips>("eventTypeChips")->selected(), "school_event");
    EXPECT_EQ(f.inModal<platform::ui::ChoiceChips>("eventScopeChips")->selected(), "school_wide");
    EXPECT_FALSE(f.inModal<platform::ui::SwitchRow>("eventYearlySwitch")->isChecked());
    EXPECT_EQ(f.inModal<QPushButton>("eventSaveButton")->text(), "Add to Calendar");

    // A title of spaces: nothing is written, nothing shown, the sheet stays.
    f.typeTitle("   ");
    f.save();
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // wrongly sent save time to show itself before the rows are read.
    QTest::qWait(200);
    EXPECT_TRUE(f.rows().isEmpty());
    EXPECT_TRUE(f.message().isEmpty());
    ASSERT_NE(f.form(), nullptr);

    // The outer spaces must be gone from the stored title, and a description of nothing but spaces
    // must be stored as null.
    f.typeTitle("  Picnic ");
    QTest::keyClicks(f.inModal<QPlainTextEdit>("eventDescriptionField"), "   ");
    f.save();
    // The closed sheet shows that the save went through, and the tile shows that the calendar took
    // up the new event without being reopened.
    ASSERT_TRUE(waitUntil([&] { return f.form() == nullptr && f.tiles().size() == 1; }));
    const QJsonArray rows = f.rows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    EXPECT_EQ(row.value("title").toString(), "Picnic");
    // A key that is absent from a QJsonObject is undefined and not null, so this also needs the
    // column to be in the row.
    EXPECT_TRUE(row.value("description").isNull());
    EXPECT_EQ(row.value("start_date").toString(), day.toString(Qt::ISODate));
    EXPECT_EQ(row.value("end_date").toString(), day.toString(Qt::ISODate));
    EXPECT_EQ(row.value("event_type").toString(), "school_event");
    EXPECT_EQ(row.value("scope").toString(), "school_wide");
    EXPECT_EQ(row.value("target_class_ids").toArray(), QJsonArray());
    EXPECT_TRUE(row.value("color").isNull());
    EXPECT_FALSE(row.value("is_yearly").toBool());
}

TEST(EventFormSheet, DatesAndTheClassesOfSpecificEvents)
{
    FormFixture f;
    f.click("calendarAddEvent");
    ASSERT_TRUE(waitUntil([&] { return f.form() != nullptr; }));
    f.form()->setStartDate(QDate(2026, 3, 10));
    f.form()->setEndDate(QDate(2026, 3, 12));
    // Both ends count: the 10th to the 12th is three days.
    EXPECT_EQ(f.inModal<QLabel>("eventDaysLabel")->text(), "3 days");
    // An end before the start is not refused but set to the start, so the 1st becomes the 10th.
    // The end then goes back to the 12th so that moving the start to the 20th has a range to push
    // along.
    f.form()->setEndDate(QDate(2026, 3, 1));
    EXPECT_EQ(f.form()->endDate(), QDate(2026, 3, 10)) << "never before the start";
    f.form()->setEndDate(QDate(2026, 3, 12));
    f.form()->setStartDate(QDate(2026, 3, 20));
    EXPECT_EQ(f.form()->endDate(), QDate(2026, 3, 20)) << "a later start moves the end";

    f.typeTitle("Outing");
    f.chooseChip("eventScopeChips", "class_specific");
    EXPECT_TRUE(f.inModal("eventClassChips")->isVisibleTo(f.form()));
    // The title is valid at this point, so the missing class alone can stop the save. The sheet
    // stays open and the same form is used for the rest of the test.
    f.save();
    EXPECT_TRUE(f.waitForMessage("Select at least one class"));
    EXPECT_TRUE(f.rows().isEmpty());

    // Chosen, then the event made visible to all: the ids are kept.
    f.chooseChip("eventClassChips", f.school.classId);
    f.chooseChip("eventScopeChips", "school_wide");
    EXPECT_FALSE(f.inModal("eventClassChips")->isVisibleTo(f.form()));
    f.save();
    ASSERT_TRUE(waitUntil([&] { return f.form() == nullptr; }));
    const QJsonObject row = f.rows().first().toObject();
    EXPECT_EQ(row.value("scope").toString(), "school_wide");
    // Hiding the class chips does not clear them. Code that reads an event has to go by its scope,
    // as ids in target_class_ids do not by themselves limit who it is for.
    EXPECT_EQ(row.value("target_class_ids").toArray(), QJsonArray{f.school.classId});
    EXPECT_EQ(row.value("start_date").toString(), "2026-03-20");
}

TEST(EventFormSheet, AnEditKeepsTheColourAndARefusedSaveKeepsTheSheet)
{
    const QDate day = QDate::currentDate();
    QString id;
    // The callback stores the row's id by reference while the fixture is being built, so id has to
    // be declared before it.
    FormFixture f([&](const StaffSchool &school) {
        id = serviceInsert(QStringLiteral("calendar_events"),
                           {{"school_id", school.schoolId},
                            {"title", "Fair"},
                            {"description", "Stalls"},
                            {"start_date", day.toString(Qt::ISODate)},
                            {"end_date", day.toString(Qt::ISODate)},
                            {"event_type", "market_day"},
                            {"scope", "class_specific"},
                            {"target_class_ids", QJsonArray{school.classId}},
                            {"color", "#123456"}})
                 .value("id")
                 .toString();
    });
    ASSERT_TRUE(waitUntil([&] { return f.tiles().size() == 1; }));
    f.edit(f.tiles().first());
    EXPECT_EQ(f.inModal<QLabel>("eventFormHeading")->text(), "Edit Event");
    EXPECT_EQ(f.inModal<QPushButton>("eventSaveButton")->text(), "Save Changes");
    // The stored class must already be selected when the form opens; otherwise saving this
    // class_specific event would be refused or would lose its class.
    EXPECT_EQ(f.inModal<platform::ui::MultiSelectChips>("eventClassChips")->selected(), QStringList{f.school.classId});
    f.typeTitle("Big fair");
    f.inModal<QPlainTextEdit>("eventDescriptionField")->setPlainText(" ");
    f.save();
    ASSERT_TRUE(waitUntil([&] { return f.form() == nullptr; }));
    // Only the title and the description were changed. The colour, type and classes were not
    // touched, so they show that an edit does not reset the other columns.
    const QJsonObject row = serviceSelect("calendar_events?id=eq." + id).first().toObject();
    EXPECT_EQ(row.value("title").toString(), "Big fair");
    EXPECT_EQ(row.value("color").toString(), "#123456");
    EXPECT_TRUE(row.value("description").isNull());
    EXPECT_EQ(row.value("event_type").toString(), "market_day");
    EXPECT_EQ(row.value("target_class_ids").toArray(), QJsonArray{f.school.classId});
    // The sheet can close before the list has loaded again. The next edit starts from this tile,
    // so it must already carry the new title.
    ASSERT_TRUE(
        waitUntil([&] { return f.tiles().size() == 1 && f.tiles().first()->calendarEvent().title() == "Big fair"; }));

    // Gone from the backend meanwhile: the update fails and the sheet keeps what was typed.
    f.edit(f.tiles().first());
    // The row is deleted once the form is open, so the form still holds an id that matches nothing
    // when it saves.
    serviceRequest("DELETE", "/rest/v1/calendar_events?id=eq." + id);
    f.typeTitle("Bigger fair");
    f.save();
    EXPECT_TRUE(f.waitForMessage("Error: "));
    ASSERT_NE(f.form(), nullptr);
    EXPECT_EQ(f.inModal<QLineEdit>("eventTitleField")->text(), "Bigger fair");
    // The button has to become usable again after the failure, so that the user can try once more
    // with the text still in the sheet.
    ASSERT_TRUE(waitUntil([&] { return f.inModal("eventSaveButton")->isEnabled(); }));
}
