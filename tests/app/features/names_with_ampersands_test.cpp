// A class, a family and a child named with "&", as people write them ("Bees &
// Ants", "Smith & Jones"): every button and chip of the screens that show
// them shows the name as stored, and none binds Alt and the letter after the
// "&" to itself.
#include "app/features/admin/invite_codes_screen.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/link_to_family_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/chip_group.h"
#include "platform/ui/switch_row.h"
#include "tests/app/features/children/school_screen_fixture.h"
#include "tests/support/shortcut_marks.h"

#include <QComboBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

const QString kClass = QStringLiteral("Bees & Ants");
const QString kFamily = QStringLiteral("Smith & Jones");
const QString kChild = QStringLiteral("Ava Smith & Jones");

// The ids are made by the member initializers, which run in the order of declaration after the
// base class has set up the school. The child must stay last, because its row needs the ids of the
// class and the family. Its first and last name together give kChild.
struct NamedSchool : SchoolScreenFixture {
    QString classId = createClass(school.schoolId, kClass);
    QString familyId = addFamily(school.schoolId, kFamily);
    QString childId = serviceInsert(QStringLiteral("children"),
                                    {{"school_id", school.schoolId},
                                     {"class_id", classId},
                                     {"family_id", familyId},
                                     {"first_name", "Ava"},
                                     {"last_name", "Smith & Jones"},
                                     {"date_of_birth", "2021-05-05"},
                                     {"photo_consent", true},
                                     {"is_active", true}})
                          .value(QStringLiteral("id"))
                          .toString();

    NamedSchool()
    {
        // The PATCH replaces the whole settings value and does not merge into it, so every module
        // the places need has to be listed here.
        serviceRequest("PATCH", "/rest/v1/schools?id=eq." + school.schoolId,
                       R"({"settings":{"modules":{"billing":true,"messages":true,"photos":true}}})",
                       {{"Content-Type", "application/json"}});
    }

    // The chip of key in the group, once the group shows it.
    static QAbstractButton *chipOf(const std::function<platform::ui::ChipGroup *()> &group, const QString &key)
    {
        // The group is looked up again on each try, since it may not exist yet or may be rebuilt
        // while its data loads. If the time runs out the chip is still null, and the caller gets
        // that as the answer.
        platform::ui::ChipButton *chip = nullptr;
        waitUntil([&] {
            auto *chips = group();
            return chips && (chip = chips->chip(key)) != nullptr;
        });
        return chip;
    }
    QAbstractButton *screenChip(const QString &group, const QString &key)
    {
        return chipOf([this, group] { return find<platform::ui::ChipGroup>(group); }, key);
    }
    // Searches the open modal, where screenChip searches without that limit.
    QAbstractButton *sheetChip(const QString &group, const QString &key)
    {
        return chipOf([this, group] { return inModal<platform::ui::ChipGroup>(group); }, key);
    }
};

// One spot where a name appears, with the text expected there. When the way to it fails, reach
// answers null, and the test stops at that place.
struct Place {
    const char *name;
    QString shows;
    // Goes there and answers the button or chip that shows the name.
    std::function<QAbstractButton *(NamedSchool &)> reach;
};

const QList<Place> kPlaces{
    {"calendar's class filter", kClass,
     [](NamedSchool &f) {
         f.open("/calendar", "calendarScreen");
         return f.screenChip("calendarClassChips", f.classId);
     }},
    {"event sheet's classes", kClass,
     [](NamedSchool &f) -> QAbstractButton * {
         f.open("/calendar", "calendarScreen");
         f.click("calendarAddEvent");
         return f.waitForModal("eventFormSheet") ? f.sheetChip("eventClassChips", f.classId) : nullptr;
     }},
    {"children list's class filter", kClass,
     [](NamedSchool &f) {
         f.open("/admin/children", "manageChildrenScreen");
         return f.screenChip("manageChildrenChips", f.classId);
     }},
    {"parent code's child", kChild,
     [](NamedSchool &f) -> QAbstractButton * {
         // The lambda names its return type because it returns both nullptr and a QPushButton
         // pointer, from which the compiler can't deduce one type.
         auto *screen = f.open<InviteCodesScreen>("/admin/invite-codes", "inviteCodesScreen");
         if (!screen || !waitUntil([&] { return screen->section() != nullptr; }))
             return nullptr;
         screen->section()->choose(f.childId);
         auto *selector = f.get<QPushButton>("parentCodeSelector");
         // The selector exists before the choice is made, so its text is read only after the
         // child's first name has appeared in it. A wait that runs out is not reported here; the
         // test's comparison of the text fails instead.
         waitUntil([&] { return selector->text().contains("Ava"); });
         return selector;
     }},
    {"parent code picker's class filter", kClass,
     [](NamedSchool &f) -> QAbstractButton * {
         f.open("/admin/invite-codes", "inviteCodesScreen");
         // The classes are loaded before the picker is opened, so that its filter has them to
         // offer.
         runTask(f.scope.container().future(schoolClassesProvider));
         f.click("parentCodeSelector");
         return f.waitForModal("inviteChildPicker") ? f.sheetChip("inviteChildClasses", f.classId) : nullptr;
     }},
    {"photo upload's tagged child", kChild,
     [](NamedSchool &f) -> QAbstractButton * {
         f.router->push("/photos/upload?classId=" + f.classId);
         auto *tagAll = f.find<platform::ui::SwitchRow>("classPhotoSwitch");
         // The switch is clicked only when it is visible and the children have finished loading.
         // It is looked up again on each try, so the pointer clicked below comes from the last,
         // successful one.
         if (!waitUntil([&] {
                 tagAll = f.find<platform::ui::SwitchRow>("classPhotoSwitch");
                 const auto children = f.scope.container().read(visibleChildrenProvider);
                 return tagAll && tagAll->isVisible() && children.hasValue() && !children.isLoading();
             }))
             return nullptr;
         QTest::mouseClick(tagAll, Qt::LeftButton);
         QAbstractButton *chip = nullptr;
         // The chip for the child is waited for after the click, not expected at once.
         waitUntil([&] { return (chip = f.find<QAbstractButton>("taggedChip_" + f.childId)) != nullptr; });
         return chip;
     }},
    // The family is offered by the sheet as stored; the button under the new name says what it does.
    {"family link sheet", QStringLiteral("Create & Link"),
     [](NamedSchool &f) -> QAbstractButton * {
         // The fixture is passed as an argument and not captured. Arguments are copied into the
         // coroutine's frame, while captures live in the lambda object, which is gone at the end
         // of this statement although the coroutine is still waiting. QCoro starts the task at
         // once and lets it run on after the returned Task is dropped, so the sheet stays open
         // while the lines below use it. No route is opened first: the sheet comes up over the
         // screen the place before it left.
         [](NamedSchool *self) -> QCoro::Task<void> {
             auto opening = LinkToFamilySheet::open(&self->scope.container(), self->app->host(), self->childId, kChild);
             co_await std::move(opening);
         }(&f);
         if (!f.waitForModal("linkToFamilySheet"))
             return nullptr;
         QComboBox *families = nullptr;
         // The family is found by its id, so the wait ends when the loaded entry is there,
         // whatever its text looks like.
         EXPECT_TRUE(waitUntil([&] {
             families = f.inModal<QComboBox>("linkFamilyChoice");
             return families && families->findData(f.familyId) >= 0;
         }));
         if (families) {
             // The item's text is compared as it is, without shownText, so an "&" doubled for a
             // button would fail here.
             EXPECT_EQ(families->itemText(families->findData(f.familyId)), kFamily);
         }
         f.clickInModal("linkFamilyToNew");
         return f.inModal<QPushButton>("linkFamilyCreate");
     }},
};

TEST(NamesWithAmpersands, ShowAsStoredOnEveryButtonAndChipThatShowsThem)
{
    // One school and one app serve all the places, so each turn of the loop has to leave no modal
    // behind for the next.
    NamedSchool f;
    for (const Place &place : kPlaces) {
        SCOPED_TRACE(place.name);
        QAbstractButton *button = place.reach(f);
        ASSERT_NE(button, nullptr);
        // Qt reads a single "&" in a button's text as the mark of a shortcut and shows "&&" as one
        // "&". A button holding "Bees && Ants" therefore shows "Bees & Ants", and it is the shown
        // form that is compared.
        EXPECT_EQ(test::shownText(button->text()).toStdString(), place.shows.toStdString());
        // Qt sets a button's shortcut from such a mark in its text, so an empty shortcut shows
        // that none was left in the name.
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->shortcut().toString().toStdString();
        f.app->host()->dismissAllModals();
        // Dismissing may take a moment, and a modal still open could be mistaken for the one the
        // next place waits for.
        ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
    }
}

} // namespace
