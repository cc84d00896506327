// The add-child page on the stand-in: the order of its checks, the row it
// writes, and the link-to-family sheet that follows.
#include "app/features/children/add_child_screen.h"
#include "app/features/children/link_to_family_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "platform/core/errors.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/switch_row.h"
#include "tests/app/features/children/school_screen_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Drives the add-child page and the link-to-family sheet with typed text and clicks, then reads
// the stored rows back over the service to see what was really written. AddChildFixture opens the
// page on top of /home, while LinkSheetFixture adds a child without a family and opens the sheet
// on it directly. Pages, sheets and lists appear some time after they are asked for, so the tests
// wait for a route, a modal or a widget before they touch it. The sheet tests learn the outcome
// from a shared answer, which stays empty until the sheet has closed.
struct AddChildFixture : SchoolScreenFixture {
    AddChildScreen *screen = nullptr;

    // Goes to /home before pushing, so the page has something beneath it to return to when it
    // closes. The location may carry a query such as ?classId=, and the wait expects the route
    // with that query included.
    explicit AddChildFixture(const QString &location = "/add-child")
    {
        router->go("/home");
        router->push(location);
        waitFor(location);
        // The condition also does the storing: each poll assigns the found page to the member, and
        // a null result ends the test before isVisible is reached.
        EXPECT_TRUE(
            waitUntil([&] { return (screen = find<AddChildScreen>("addChildScreen")) && screen->isVisible(); }));
    }
    void fill(const QString &first, const QString &last, const QString &gender)
    {
        type("addChildFirstName", first);
        type("addChildLastName", last);
        choose(get<QComboBox>("addChildGender"), gender);
    }
    void pickDob(const QDate &date)
    {
        screen->pickDob();
        pickDate(date);
        EXPECT_TRUE(waitUntil([&] { return screen->dateOfBirth() == date; }));
    }
    // Asks for one school's rows only, so children of the same name in other schools don't count.
    // The name goes into the query as it stands, unlike in familiesNamed, so pass one without
    // blanks or characters that mean something in a URL.
    QJsonArray childrenNamed(const QString &first) const
    {
        return serviceSelect("children?select=*&school_id=eq." + school.schoolId + "&first_name=eq." + first);
    }
    // False also when no message is showing, so expecting true checks both that there is a bar and
    // that it doesn't float.
    bool messageIsFixed() const
    {
        auto *bar = app->host()->currentMessage();
        return bar && !bar->isFloating();
    }
};

} // namespace

// Each submit mends what stopped the one before and must reach the next check: the empty form, a
// blank first name, the missing class, then the missing date. No step gets as far as writing a
// child.
TEST(AddChildScreen, ChecksTheFormThenTheDateThenTheClass)
{
    AddChildFixture f;
    f.click("addChildSubmit");
    EXPECT_EQ(f.shown("addChildFirstNameFieldError"), "Required");
    EXPECT_EQ(f.shown("addChildLastNameFieldError"), "Required");
    EXPECT_EQ(f.shown("addChildGenderFieldError"), "Required");
    // Errors of the form stand beside their fields. The bar stays empty because the submit ends
    // before the date check, which is the one that reports there.
    EXPECT_TRUE(f.message().isEmpty());

    // Blanks are not a name.
    f.fill("   ", "Lee", "Male");
    f.click("addChildSubmit");
    EXPECT_EQ(f.shown("addChildFirstNameFieldError"), "Required");

    f.fill("Ann", "Lee", "Male");
    // The class choice is not there from the start. The field error expected next belongs to that
    // choice, so submitting before it shows would test something else.
    ASSERT_TRUE(waitUntil([&] { return f.get<QComboBox>("addChildClass")->isVisible(); }));
    f.click("addChildSubmit");
    // The class choice is shown and empty: the form itself says so.
    EXPECT_EQ(f.shown("addChildClassFieldError"), "Please select a class");
    SchoolScreenFixture::choose(f.get<QComboBox>("addChildClass"), f.school.classId);
    f.click("addChildSubmit");
    // Only now is the form itself complete, so the missing date is the one thing left to report.
    ASSERT_TRUE(f.waitForMessage("Please select date of birth"));
    EXPECT_TRUE(f.messageIsFixed());
    EXPECT_TRUE(f.childrenNamed("Ann").isEmpty());
}

// With the class list failing there is no class choice to carry a field error, so the page must
// ask for the class on the bar. A class given in the address still counts, and the save goes
// through although the list was never read.
TEST(AddChildScreen, WithoutTheClassListTheClassIsCheckedByTheBar)
{
    struct Case {
        const char *what;
        bool preselected;
    };
    // Each case builds its own fixture, so the second starts without the page, messages or rows of
    // the first.
    for (const Case c : {Case{"nothing preselected", false}, Case{"class preselected", true}}) {
        SCOPED_TRACE(c.what);
        // A school whose class list cannot be read, not even from the local copy.
        SchoolScreenFixture probe(
            QStringLiteral("admin"), false,
            {schoolClassesProvider.overrideWith([](platform::state::Ref) -> QCoro::Task<QList<SchoolClass>> {
                throw platform::core::ZumbelError(QStringLiteral("classes unavailable"));
                // Not reached, but needed: the co_return makes the lambda a coroutine, so the
                // error arrives when the task is awaited. Without it the lambda would throw as
                // soon as it was called.
                co_return {};
            })});
        probe.router->go("/home");
        const QString location = c.preselected ? "/add-child?classId=" + probe.school.classId : "/add-child";
        probe.router->push(location);
        ASSERT_TRUE(probe.waitFor(location));
        ASSERT_TRUE(waitUntil(
            [&] { return probe.find("addChildClassError") && probe.find("addChildClassError")->isVisible(); }));
        EXPECT_EQ(probe.shown("addChildClassError"), "Error: classes unavailable");
        auto *screen = probe.get<AddChildScreen>("addChildScreen");
        probe.type("addChildFirstName", c.preselected ? "Preselected" : "Unplaced");
        probe.type("addChildLastName", "Lee");
        SchoolScreenFixture::choose(probe.get<QComboBox>("addChildGender"), "Female");
        screen->pickDob();
        probe.pickDate(QDate::currentDate().addYears(-2));
        // The date check comes before the one for the class here, so the date must have arrived
        // before the submit. Otherwise the bar would ask for the date instead.
        ASSERT_TRUE(waitUntil([&] { return screen->dateOfBirth().has_value(); }));
        probe.click("addChildSubmit");
        // Without a class the case ends at the bar's message, and no sheet opens. Only the
        // preselected case goes on to the family question.
        if (!c.preselected) {
            ASSERT_TRUE(probe.waitForMessage("Please select a class"));
            continue;
        }
        ASSERT_TRUE(probe.waitForModal("linkToFamilySheet"));
        probe.clickInModal("linkFamilySkip");
        ASSERT_TRUE(probe.waitForMessage("Preselected Lee added successfully"));
    }
}

// The two cases swap the notes fields between them, so each field is once stored trimmed and once
// left null. Blanks alone count as nothing: "   " becomes null, while "  No nuts " becomes "No
// nuts".
TEST(AddChildScreen, WritesTheRowAndSkippingTheFamilyCloses)
{
    struct Case {
        const char *gender;
        const char *medical;
        const char *dietary;
        const char *wantGender;
        // Empty here means the column must be null; an empty string in the row would fail the
        // case.
        std::optional<const char *> wantMedical;
        std::optional<const char *> wantDietary;
    };
    const Case cases[] = {
        {"Female", "   ", "  No nuts ", "female", std::nullopt, "No nuts"},
        {"Male", " Inhaler ", "", "male", "Inhaler", std::nullopt},
    };
    AddChildFixture f;
    const QDate dob = QDate::currentDate().addYears(-3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gender);
        // Every round returns to /home and pushes a page of its own, this time with the class in
        // the address.
        f.router->go("/home");
        f.router->push("/add-child?classId=" + f.school.classId);
        ASSERT_TRUE(f.waitFor("/add-child?classId=" + f.school.classId));
        AddChildScreen *screen = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (screen = f.find<AddChildScreen>("addChildScreen")) && screen->isVisible(); }));
        // Until this line the member still points to the page opened by the constructor or by the
        // round before.
        f.screen = screen;
        // The class comes from the address alone, which is why this test never touches the class
        // choice.
        EXPECT_EQ(screen->selectedClassId(), std::optional<QString>(f.school.classId));
        // The hyphens go because the name is used in a query later. The blanks are added only to
        // what is typed, so the exact lookup by this name finds the row only if the page trimmed
        // it.
        const QString first = uniqueName(c.gender).remove('-');
        f.fill(" " + first + " ", "Lee", c.gender);
        f.get<QPlainTextEdit>("addChildMedical")->setPlainText(c.medical);
        f.get<QPlainTextEdit>("addChildDietary")->setPlainText(c.dietary);
        // The single click has to turn the consent on, as the row is expected to hold true.
        QTest::mouseClick(f.get("addChildConsent"), Qt::LeftButton);
        // The picker opens three years back whatever was picked before.
        screen->pickDob();
        ASSERT_TRUE(f.waitForModal("pickerOk"));
        EXPECT_EQ(f.top()->findChild<QCalendarWidget *>()->selectedDate(), AddChildScreen::pickerInitialDate());
        f.pickDate(dob);
        ASSERT_TRUE(waitUntil([&] { return screen->dateOfBirth() == dob; }));
        f.click("addChildSubmit");
        ASSERT_TRUE(f.waitForModal("linkToFamilySheet"));
        // The sheet may not simply be dismissed; the question is answered with its own buttons.
        EXPECT_FALSE(f.top()->isDismissible());
        f.clickInModal("linkFamilySkip");
        ASSERT_TRUE(f.waitForMessage(first + " Lee added successfully"));
        // Skipping closes the page as well, which uncovers the /home it was pushed on.
        ASSERT_TRUE(f.waitFor("/home"));

        const QJsonArray rows = f.childrenNamed(first);
        // Exactly one row shows that the save ran once, and it also guards the access to the first
        // element below.
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        EXPECT_EQ(row.value("class_id").toString(), f.school.classId);
        // The choice reads "Female" but the row holds "female": the page lower-cases the gender
        // before it writes.
        EXPECT_EQ(row.value("gender").toString(), c.wantGender);
        EXPECT_EQ(row.value("date_of_birth").toString(), dob.toString(Qt::ISODate));
        // The form has no field filled for this; the page puts in the current day itself.
        EXPECT_EQ(row.value("enrollment_date").toString(), QDate::currentDate().toString(Qt::ISODate));
        EXPECT_TRUE(row.value("photo_consent").toBool());
        EXPECT_TRUE(row.value("family_id").isNull());
        // Keeps null apart from an empty string, which toString alone would not, since it gives an
        // empty string for a null value. A column missing from the row is undefined, not null, so
        // it too would fail where null is wanted.
        const auto text = [](const QJsonValue &v) { return v.isNull() ? std::optional<QString>() : v.toString(); };
        EXPECT_EQ(text(row.value("medical_notes")),
                  c.wantMedical ? std::optional<QString>(*c.wantMedical) : std::nullopt);
        EXPECT_EQ(text(row.value("dietary_notes")),
                  c.wantDietary ? std::optional<QString>(*c.wantDietary) : std::nullopt);
    }
}

namespace {

// Opens the sheet without the add-child page, on a child stored with no family. The tests can then
// watch both what the sheet answers and what the child's row holds.
struct LinkSheetFixture : SchoolScreenFixture {
    QString childId;
    // Empty while the sheet is open, true once the child is linked, false after a skip. It is
    // shared because the waiting coroutine holds its own reference and may write the answer late.
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();

    LinkSheetFixture() { childId = addChild(school.schoolId, school.classId, std::nullopt, "Noah", "2022-02-02"); }
    void openSheet()
    {
        // Takes what it needs as parameters, not captures. Parameters are copied into the
        // coroutine's frame, whereas captures would live in the lambda, which is gone once
        // openSheet returns and long before the sheet is answered.
        auto waiting = [](LinkSheetFixture *self, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            auto opening = LinkToFamilySheet::open(&self->scope.container(), self->app->host(), self->childId,
                                                   "Noah Test");
            *out = co_await std::move(opening);
        };
        // Deliberately not awaited: a QCoro task starts at once and carries on after its handle is
        // dropped. Waiting for it here would block until someone answered the sheet, which the
        // test itself has yet to do.
        waiting(this, answer);
        ASSERT_TRUE(waitForModal("linkToFamilySheet"));
    }
    // Only blanks are encoded, so "Smith Family" is asked for as "Smith%20Family". Any other
    // character that has a meaning in a URL must be kept out of the names.
    QJsonArray familiesNamed(const QString &name) const
    {
        return serviceSelect("families?select=*&school_id=eq." + school.schoolId + "&display_name=eq." +
                             QString(name).replace(' ', "%20"));
    }
};

} // namespace

TEST(LinkToFamilySheet, LinksToAnExistingFamilyKeepingTheChoiceAcrossModes)
{
    LinkSheetFixture f;
    const QString family = addFamily(f.school.schoolId, "Dlamini Family");
    f.openSheet();
    auto *choice = f.inModal<QComboBox>("linkFamilyChoice");
    // The families load after the sheet has opened, so the wait is for this family's id to be
    // among the choices.
    ASSERT_TRUE(waitUntil([&] { return choice->isVisible() && choice->findData(family) >= 0; }));
    // Having families to choose from is not enough; the button stays disabled until one is chosen.
    EXPECT_FALSE(f.inModal<QPushButton>("linkFamilyLink")->isEnabled());
    SchoolScreenFixture::choose(choice, family);
    // Goes over to the new-family form and back with a choice made, which must still be there
    // afterwards.
    f.clickInModal("linkFamilyToNew");
    f.clickInModal("linkFamilyToExisting");
    EXPECT_EQ(f.inModal<QComboBox>("linkFamilyChoice")->currentData().toString(), family);
    f.clickInModal("linkFamilyLink");
    // The answer comes after the link is written, so the row can be read straight away below
    // without polling.
    ASSERT_TRUE(waitUntil([&] { return f.answer->has_value(); }));
    EXPECT_EQ(*f.answer, std::optional<bool>(true));
    EXPECT_EQ(SchoolScreenFixture::row("children", f.childId).value("family_id").toString(), family);
}

TEST(LinkToFamilySheet, CreatesAFamilyByTheTrimmedNameAndABlankNameDoesNothing)
{
    LinkSheetFixture f;
    f.openSheet();
    // The school has no families, so a message takes the place of the list.
    ASSERT_TRUE(waitUntil([&] { return f.inModal("linkFamilyListMessage")->isVisible(); }));
    EXPECT_EQ(f.inModal<QLabel>("linkFamilyListMessage")->text(), "No families exist yet. Create one first.");
    f.clickInModal("linkFamilyToNew");
    QTest::keyClicks(f.inModal<QLineEdit>("linkFamilyName"), "   ");
    f.clickInModal("linkFamilyCreate");
    // Nothing signals that a press did nothing. The short wait gives a save started by mistake
    // time to show itself in the two checks that follow.
    QTest::qWait(50);
    EXPECT_FALSE(f.answer->has_value());
    EXPECT_FALSE(f.inModal<LinkToFamilySheet>("linkToFamilySheet")->isSaving());

    const QString name = uniqueName("Smith").remove('-') + " Family";
    // Only the outer blanks may go. The one before "Family" belongs to the name, and the lookup
    // below compares the whole of it.
    f.inModal<QLineEdit>("linkFamilyName")->setText("  " + name + " ");
    f.clickInModal("linkFamilyCreate");
    ASSERT_TRUE(waitUntil([&] { return f.answer->has_value(); }));
    EXPECT_EQ(*f.answer, std::optional<bool>(true));
    const QJsonArray families = f.familiesNamed(name);
    ASSERT_EQ(families.size(), 1);
    EXPECT_EQ(SchoolScreenFixture::row("children", f.childId).value("family_id").toString(),
              families.at(0).toObject().value("id").toString());
}

// The family stored, its link failed; pressed again as it was, or renamed
// first: one family, linked, with the name pressed last.
TEST(LinkToFamilySheet, ALinkFailingOnceLeavesOneFamilyWithTheNamePressedLast)
{
    // The text goes between surname and "Family": the empty one presses the same name again, while
    // " Jones" turns "Naidoo Family" into "Naidoo Jones Family".
    for (const char *renamed : {"", " Jones"}) {
        SCOPED_TRACE(*renamed ? "renamed between the presses" : "pressed again as it was");
        LinkSheetFixture f;
        f.openSheet();
        f.clickInModal("linkFamilyToNew");
        const QString surname = uniqueName("Naidoo").remove('-');
        const QString name = surname + " Family";
        f.inModal<QLineEdit>("linkFamilyName")->setText(name);
        // The PATCH on children is the link, so the family is stored first and only the step after
        // it fails, once.
        f.failNext("PATCH", "children");
        f.clickInModal("linkFamilyCreate");
        ASSERT_TRUE(f.waitForMessage("Error: "));
        // The error can be on the bar while the sheet is still finishing, and the second press has
        // to come when it is no longer saving.
        ASSERT_TRUE(waitUntil([&] { return !f.inModal<LinkToFamilySheet>("linkToFamilySheet")->isSaving(); }));
        EXPECT_TRUE(f.inModal<LinkToFamilySheet>("linkToFamilySheet")->isNewFamilyMode());
        // The half-done state the second press starts from: the family is there, but no child
        // belongs to it.
        EXPECT_EQ(f.familiesNamed(name).size(), 1);

        const QString pressed = surname + QString::fromLatin1(renamed) + " Family";
        f.inModal<QLineEdit>("linkFamilyName")->setText(pressed);
        f.clickInModal("linkFamilyCreate");
        ASSERT_TRUE(waitUntil([&] { return f.answer->has_value(); }));
        // Looks under the name pressed last, so in the renamed case the family stored earlier must
        // have taken the new name.
        const QJsonArray families = f.familiesNamed(pressed);
        ASSERT_EQ(families.size(), 1);
        EXPECT_EQ(SchoolScreenFixture::row("children", f.childId).value("family_id").toString(),
                  families.at(0).toObject().value("id").toString());
        // Counts the school's families whatever their names. A second one made by the second press
        // would be caught here even with the old name.
        EXPECT_EQ(serviceSelect("families?select=id&school_id=eq." + f.school.schoolId).size(), 1);
    }
}

TEST(LinkToFamilySheet, SkipClosesWithFalseAtOnceEvenWhileSaving)
{
    LinkSheetFixture f;
    const QString family = addFamily(f.school.schoolId, "Botha Family");
    f.openSheet();
    auto *choice = f.inModal<QComboBox>("linkFamilyChoice");
    ASSERT_TRUE(waitUntil([&] { return choice->findData(family) >= 0; }));
    SchoolScreenFixture::choose(choice, family);
    // The two clicks follow each other with no wait for the link, so the skip arrives while the
    // link is still under way.
    f.clickInModal("linkFamilyLink");
    f.clickInModal("linkFamilySkip");
    ASSERT_TRUE(waitUntil([&] { return f.answer->has_value(); }));
    // The answer is what the user pressed last, not how the link ends: false here, although the
    // row gets its family.
    EXPECT_EQ(*f.answer, std::optional<bool>(false));
    // The link still runs to its end.
    EXPECT_TRUE(waitUntil(
        [&] { return SchoolScreenFixture::row("children", f.childId).value("family_id").toString() == family; }));
}
