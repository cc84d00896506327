// The incident report form's own rules: body locations in the order chosen,
// the two-step time pick, the children offered as involved, validation and
// the preselected child.
#include "app/features/incidents/incident_submission.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/multi_select_chips.h"
#include "tests/app/features/incidents/incident_report_fixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Checks the form mostly without a report being stored: two tests work the widgets of a signed-in
// teacher's form, and the last calls the candidate and first name helpers directly on children
// built in memory. The widget tests go through ReportFixture, so the school and its children must
// exist before the sign-in and the opening of the form. Within a test the steps share one form,
// and later checks build on what earlier ones left in it.
Child child(const QString &id, const QString &first, const QString &last)
{
    Child::Fields f;
    f.id = id;
    f.firstName = first;
    f.lastName = last;
    return Child(f);
}

// Keeps the order of the list, because the cases compare order as well as membership.
QStringList idsOf(const QList<Child> &children)
{
    QStringList ids;
    for (const Child &c : children)
        ids << c.id();
    return ids;
}

} // namespace

TEST(IncidentReportForm, BodyLocationsTimeAndValidation)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString mia = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Mia"), "2021-02-02");
    ReportFixture fx;
    fx.signInAs(school.staff);
    fx.open(mia);
    EXPECT_TRUE(waitUntil([&] { return fx.shown("incidentChildFieldText") == "Mia Test"; }))
        << "the preselected child's name is looked up";

    // "Knee", "Head", then "Knee" off and on again: Head before Knee.
    auto *chips = fx.get<platform::ui::MultiSelectChips>(QStringLiteral("bodyLocationChips"));
    // Each click toggles a chip and a chip switched on goes to the end: Knee; Knee, Head; Head;
    // Head, Knee.
    for (const char *key : {"Knee", "Head", "Knee", "Knee"})
        QTest::mouseClick(chips->chip(QString::fromLatin1(key)), Qt::LeftButton);
    EXPECT_EQ(fx.form()->bodyLocations(), (QStringList{"Head", "Knee"}));

    // A cancelled time drops the chosen date too; a chosen one replaces both.
    const QDateTime before = fx.form()->occurredAt();
    // Two days back, so that a date wrongly kept after the cancelled time would show up against
    // the time the form started with.
    const QDate earlier = QDate::currentDate().addDays(-2);
    fx.click(QStringLiteral("incidentTimeField"));
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    // A modal takes its result as the value it is closed with: a QDate for the first step, a QTime
    // for the second.
    fx.top()->closeWith(earlier);
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    fx.top()->dismiss();
    EXPECT_TRUE(waitUntil([&] { return fx.top() == nullptr; }));
    EXPECT_EQ(fx.form()->occurredAt(), before);
    fx.click(QStringLiteral("incidentTimeField"));
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    fx.top()->closeWith(earlier);
    ASSERT_TRUE(waitUntil([&] { return fx.top() != nullptr; }));
    // Single digits on purpose: 7 and 5 must be shown as 07:05.
    fx.top()->closeWith(QTime(7, 5));
    EXPECT_TRUE(waitUntil([&] { return fx.form()->occurredAt() == QDateTime(earlier, QTime(7, 5)); }));
    // The expected month name comes from the English locale, not from that of the machine running
    // the test.
    EXPECT_EQ(fx.shown("incidentTimeFieldText"), QLocale(QLocale::English).toString(earlier, "d MMM yyyy") + ", 07:05");

    // Empty texts: only the field messages, nothing recorded.
    fx.click(QStringLiteral("submitReportButton"));
    // Validation answers within the click, so the messages are read without waiting.
    EXPECT_EQ(fx.shown("incidentDescriptionError"), "Please describe what happened");
    EXPECT_EQ(fx.shown("incidentActionError"), "Please describe what action was taken");
    EXPECT_FALSE(fx.form()->isSubmitting());
    EXPECT_TRUE(serviceSelect(QStringLiteral("incidents?child_id=eq.") + mia).isEmpty());
}

TEST(IncidentReportForm, WithoutAChildTheFilledFormAsksForOne)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    // The new school has no children, which the last step of this test depends on.
    ReportFixture fx;
    fx.signInAs(school.staff);
    fx.open();
    EXPECT_EQ(fx.shown("incidentChildFieldText"), "Tap to select a child…");
    fx.click(QStringLiteral("submitReportButton"));
    // Texts and child are both missing here; the request for a child must hold back until the
    // texts are there.
    EXPECT_EQ(fx.message(), "") << "the field messages come first";
    fx.fill();
    fx.click(QStringLiteral("submitReportButton"));
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("Please select a child")));
    // The message from the first press is cleared once the text is filled in.
    EXPECT_EQ(fx.shown("incidentDescriptionError"), "");

    // No visible children: nothing to add as involved either.
    fx.click(QStringLiteral("addInvolvedChildButton"));
    EXPECT_TRUE(fx.waitForMessage(QStringLiteral("No more children to add")));
}

TEST(IncidentReportForm, InvolvedCandidatesLeaveOutTheChosenAndTheInvolved)
{
    // By first name, then last name, the order is Ava A (4), Ava C (2), ben A (3), zoe B (1). The
    // two Avas make the last name decide, and the input order differs from the sorted one.
    const QList<Child> visible{child("1", "zoe", "B"), child("2", "Ava", "C"), child("3", "ben", "A"),
                               child("4", "Ava", "A")};
    struct Case {
        const char *what;
        std::optional<QString> chosen;
        QStringList involved;
        QStringList offered;
    };
    // Each row removes more from the same four: taking out 2 leaves 4, 3, 1, and taking out 1 and
    // 4 as well leaves only 3.
    const Case cases[] = {
        {"nobody chosen: all, by name in lower case", std::nullopt, {}, {"4", "2", "3", "1"}},
        {"the chosen child is not offered", QStringLiteral("2"), {}, {"4", "3", "1"}},
        {"nor the involved ones", QStringLiteral("2"), {"1", "4"}, {"3"}},
        {"everyone taken", QStringLiteral("1"), {"2", "3", "4"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(IncidentReportScreen::involvedCandidates(visible, c.chosen, c.involved)), c.offered) << c.what;
    // The first name ends at the first space; a name without a space is returned whole.
    EXPECT_EQ(firstNameOf(QStringLiteral("Anna Maria Botha")), "Anna");
    EXPECT_EQ(firstNameOf(QStringLiteral("Cher")), "Cher");
}
