/*
 * Opens the child log editor inside an app window, drives it with mouse clicks and key presses,
 * and checks what it shows, what values() returns and what the backend row holds after a save.
 * Tests about layout and fields answer the class configuration through a provider override. Tests
 * about saving take a fresh day, sign in and wait for "/home" before they open the editor.
 * Overrides and transports must be in the options before EditorFixture is built, because the
 * fixture takes them at construction. Where a test needs something to happen in the middle of a
 * save, a holding transport stops the day's write until the test releases it.
 */
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/daily_log/child_log_editor.h"
#include "app/features/daily_log/child_log_header.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/log_entry_rows.h"
#include "app/features/daily_log/medical_alert_banner.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "platform/ui/choice_boxes.h"
#include "platform/ui/counter_tile.h"
#include "tests/app/features/daily_log/daily_log_test_support.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/holding_transport.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/log_capture.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The order matters: shownSections() reports names in this order and the tests compare whole
// lists, so an expected list must follow it. The attendance section is left out because it shows
// for present and absent alike and is checked on its own.
const QStringList kSections = {"arrivalMoodSection", "dayMoodSection",    "mealsSection", "bottlesSection",
                               "napsSection",        "nappiesSection",    "pottySection", "accidentsSection",
                               "sunscreenSection",   "teacherNoteSection"};

// Two switches are enough for these tests: one for moods and meals, one for the other sections. No
// flag is named for accidents; the section test expects accidentsSection to come with the second
// group.
ClassLogConfig configOf(bool moodsAndMeals, bool rest)
{
    ClassLogConfig::Fields f;
    f.trackMood = f.trackMeals = moodsAndMeals;
    f.trackMilk = f.trackSleep = f.trackNappy = f.trackPotty = f.trackSunscreen = rest;
    return ClassLogConfig(f);
}

// The birth date is counted back from today, so the child is 20 months old whenever the test runs.
Child childOf(const QString &id, QList<ChildAllergy> allergies = {}, QList<ChildCondition> conditions = {})
{
    Child::Fields f;
    f.id = id;
    f.schoolId = QStringLiteral("school");
    f.firstName = QStringLiteral("Ayanda");
    f.lastName = QStringLiteral("Dlamini");
    f.dateOfBirth = QDate::currentDate().addMonths(-20);
    f.allergies = std::move(allergies);
    f.conditions = std::move(conditions);
    return Child(f);
}

// The log is dated today, the same day paramsOf() opens the editor on. Its id comes from the
// child's, so child "child" gets the log "child-log".
DailyLog logOf(const QString &childId, bool present, QList<MilkEntry> milks = {})
{
    DailyLog::Fields f;
    f.id = childId + "-log";
    f.childId = childId;
    f.schoolId = QStringLiteral("school");
    f.logDate = QDate::currentDate();
    f.isPresent = present;
    f.milkEntries = std::move(milks);
    return DailyLog(f);
}

// Answers the configuration the test gives without the backend.
platform::state::Override configOverride(const QString &classId, std::function<QCoro::Task<ClassLogConfig>()> body)
{
    // The inner lambda keeps its own copy of body, since the provider calls it after this function
    // has returned. Only the provider of this class id is replaced, so the editor must be opened
    // with the same id.
    return classLogConfigProvider(classId).overrideWith([body](platform::state::Ref) { return body(); });
}

// Stands for a configuration that stays in loading.
QCoro::Task<ClassLogConfig> neverAnswers()
{
    // The gate lives in the suspended coroutine and nobody else can reach it, so its name never
    // changes and the await never ends. The co_return after it is not reached, but gives the
    // coroutine its result type's return.
    QObject gate;
    co_await qCoro(&gate, &QObject::objectNameChanged);
    co_return configOf(true, true);
}

// A section counts as shown when it would be visible if the editor itself were, so the answer does
// not depend on the window being on the screen. A section that was never built and one that is
// hidden both count as not shown.
QStringList shownSections(ChildLogEditor *editor)
{
    QStringList shown;
    for (const QString &name : kSections)
        if (auto *section = editor->findChild<QWidget *>(name); section && section->isVisibleTo(editor))
            shown << name;
    return shown;
}

// Leaves the position, the count and the previous and next callbacks at their defaults; a test of
// the navigation sets them afterwards.
ChildLogEditor::Params paramsOf(const Child &child, std::optional<DailyLog> log, const QString &classId)
{
    ChildLogEditor::Params params;
    params.child = child;
    params.log = std::move(log);
    params.classId = classId;
    params.date = QDateTime::currentDateTime();
    return params;
}

// Holds the app and the editor opened last. The editor pointer is replaced by each open(), and
// get() and click() search below it alone, so a widget in a sheet over the editor has to be looked
// up through the host. Once a save has closed the sheet, the tests look at the host and the
// backend and no longer at this pointer.
struct EditorFixture {
    AppScreenFixture f;
    ChildLogEditor *editor = nullptr;

    explicit EditorFixture(AppTestScope::Options options = {}) : f(std::move(options)) { }
    // Handles the events already queued before it returns, so a configuration that answers at once
    // is on the screen. It does not wait for the network: a test whose configuration comes from
    // the backend must wait for its section itself.
    ChildLogEditor *open(ChildLogEditor::Params params)
    {
        editor = ChildLogEditor::open(f.scope.container(), f.app->host(), std::move(params));
        QCoreApplication::processEvents();
        return editor;
    }
    template<typename T = QWidget>
    T *get(const QString &name) const
    {
        // Throws because the ASSERT macros work only in functions returning void. The test then
        // fails with the missing name instead of crashing on a null pointer. A widget of that name
        // but of another type than T counts as missing too, so code that expects absence calls
        // findChild directly.
        T *w = editor->findChild<T *>(name);
        if (!w)
            throw std::runtime_error("missing " + name.toStdString());
        return w;
    }
    // The click lands on the widget's centre, so the widget needs its place in the layout first.
    void click(const QString &name) { QTest::mouseClick(get(name), Qt::LeftButton); }
};

} // namespace

// Runs four configurations twice each, once opened as present and once as absent, then taps the
// other attendance. For a failed configuration opened as absent, the list is first empty and after
// the tap holds the moods, the meals and the teacher's note.
TEST(ChildLogEditor, SectionsFollowTheConfigurationAndTheAttendance)
{
    enum class Config { Loading, Failed, NoRow, AllButMoodsAndMeals };
    struct Case {
        const char *what;
        Config config;
        QStringList present;
    };
    // The set shown without a usable configuration. Loading, failure and a default row must agree
    // on it, so a change to the defaults in ClassLogConfig::Fields shows up here. The teacher's
    // note is in the fourth case as well, since no switch turns it off.
    const QStringList moodsAndMeals = {"arrivalMoodSection", "dayMoodSection", "mealsSection", "teacherNoteSection"};
    const Case cases[] = {
        {"configuration loading", Config::Loading, moodsAndMeals},
        {"configuration failed", Config::Failed, moodsAndMeals},
        {"no configuration row", Config::NoRow, moodsAndMeals},
        {"all but moods and meals",
         Config::AllButMoodsAndMeals,
         {"bottlesSection", "napsSection", "nappiesSection", "pottySection", "accidentsSection", "sunscreenSection",
          "teacherNoteSection"}},
    };
    for (const Case &c : cases) {
        for (bool present : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (present ? ", present" : ", absent"));
            // The enum's number gives each configuration its own class, from "class-0" for Loading
            // to "class-3" for the last.
            const QString classId = QStringLiteral("class-%1").arg(int(c.config));
            AppTestScope::Options options;
            switch (c.config) {
            case Config::Loading:
                options.overrides.push_back(configOverride(classId, &neverAnswers));
                break;
            case Config::Failed:
                options.overrides.push_back(configOverride(classId, []() -> QCoro::Task<ClassLogConfig> {
                    throw platform::core::ZumbelError(QStringLiteral("offline"));
                    // Not reached, but it makes the lambda a coroutine. The error is then kept in
                    // the task and thrown where the task is awaited, as a failed request would be;
                    // without this line it would leave the call itself.
                    co_return configOf(true, true);
                }));
                break;
            case Config::NoRow:
                options.overrides.push_back(configOverride(classId, []() -> QCoro::Task<ClassLogConfig> {
                    // Default fields play the part of a class that has no stored row.
                    co_return ClassLogConfig(ClassLogConfig::Fields{});
                }));
                break;
            case Config::AllButMoodsAndMeals:
                options.overrides.push_back(
                    configOverride(classId, []() -> QCoro::Task<ClassLogConfig> { co_return configOf(false, true); }));
                break;
            }
            EditorFixture e(std::move(options));
            const QString childId = QStringLiteral("child");
            // Opening without a log starts the editor as present, so the present run needs no
            // stored day; the absent run needs a log that says so.
            auto *editor = e.open(
                paramsOf(childOf(childId), present ? std::nullopt : std::optional(logOf(childId, false)), classId));
            EXPECT_EQ(shownSections(editor), present ? c.present : QStringList());
            // Saving and changing the attendance must stay possible in both states, even with all
            // the other sections hidden.
            EXPECT_TRUE(e.get("childLogSave")->isVisibleTo(editor));
            EXPECT_TRUE(e.get("attendanceSection")->isVisibleTo(editor));
            // Switching attendance shows the other set; hidden values stay.
            e.click(present ? "attendanceAbsent" : "attendancePresent");
            QCoreApplication::processEvents();
            EXPECT_EQ(shownSections(editor), present ? QStringList() : c.present);
            // The tap alone changes the value; nothing has been saved at this point.
            EXPECT_EQ(editor->values().isPresent, !present);
        }
    }
}

// Moods and meals are rows of equal boxes, comfortable to tap in a 1280 x 820
// window; a tap chooses, a second tap on the chosen box clears.
TEST(ChildLogEditor, MoodAndMealChoicesAreEqualBoxes)
{
    const QString classId = QStringLiteral("class");
    AppTestScope::Options options;
    options.overrides.push_back(
        configOverride(classId, []() -> QCoro::Task<ClassLogConfig> { co_return configOf(true, false); }));
    EditorFixture e(std::move(options));
    // Sized before the editor opens, so the boxes are laid out for this width from the start.
    e.f.window.resize(1280, 820);
    e.open(paramsOf(childOf("child"), logOf("child", true), classId));
    const struct {
        const char *row;
        QStringList keys;
    } rows[] = {{"arrivalMood", {"happy", "tired", "upset", "unwell"}},
                {"lunchChips", {"ate_well", "ate_some", "ate_none"}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        auto *boxes = e.get<platform::ui::ChoiceBoxes>(r.row);
        QList<QRect> shapes;
        for (const QString &key : r.keys) {
            platform::ui::ChoiceBox *box = boxes->box(key);
            // A null box ends the test here, because the next line dereferences it.
            ASSERT_NE(box, nullptr) << key.toStdString();
            // geometry() is relative to the parent widget, so equal tops mean one line for boxes
            // that share a parent.
            shapes << box->geometry();
        }
        for (const QRect &shape : shapes) {
            // One pixel of difference is allowed because a width rarely divides evenly: four boxes
            // in 402 pixels get 100 or 101 each.
            EXPECT_NEAR(shape.width(), shapes.first().width(), 1);
            EXPECT_EQ(shape.top(), shapes.first().top());
            EXPECT_GE(shape.height(), 56);
            EXPECT_GE(shape.width(), 80);
        }
    }
    auto *mood = e.get<platform::ui::ChoiceBoxes>("arrivalMood");
    QTest::mouseClick(mood->box("tired"), Qt::LeftButton);
    EXPECT_EQ(e.editor->values().mood, ArrivalMood::tired);
    // The same box again: clearing gives no value at all, not some neutral mood.
    QTest::mouseClick(mood->box("tired"), Qt::LeftButton);
    EXPECT_EQ(e.editor->values().mood, std::nullopt);
    QTest::mouseClick(e.get<platform::ui::ChoiceBoxes>("lunchChips")->box("ate_some"), Qt::LeftButton);
    EXPECT_EQ(e.editor->values().lunch, MealStatus::ateSome);
}

// Types amounts into a new bottle row and reads them back through values(), then taps through the
// sources.
TEST(ChildLogEditor, BottleAmountsAreReadAsWholeNumbersTheBackendTakesAndItsSourceIsALineOfThreeChoices)
{
    const QString classId = QStringLiteral("class");
    AppTestScope::Options options;
    options.overrides.push_back(
        configOverride(classId, []() -> QCoro::Task<ClassLogConfig> { co_return configOf(true, true); }));
    EditorFixture e(std::move(options));
    e.open(paramsOf(childOf("child"), std::nullopt, classId));
    // Adds the only bottle row, so the plain name "amount" finds just one field.
    e.click("addMilk");
    auto *amount = e.get<QLineEdit>("amount");
    // Spaces around the number and a plus sign are accepted; a unit, a fraction, a negative number
    // and an empty field give no amount. The last two rows mark the edge of a 32-bit int:
    // 2147483647 is taken, and one more is refused instead of wrapping to a negative number. Good
    // and bad texts follow one another in the same field, so "120ml" must also remove the 120
    // typed before it.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"120", 120},
        {" 120 ", 120},
        {"+120", 120},
        {"120ml", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"-3", std::nullopt},
        {"2147483648", std::nullopt},
        {"2147483647", 2147483647},
    };
    for (const auto &[typed, expected] : cases) {
        // Clearing first keeps the cases apart; otherwise "120" followed by " 120 " would read
        // "120 120 ". For the empty case the Backspace is the whole input, as keyClicks then types
        // nothing.
        amount->setFocus();
        amount->selectAll();
        QTest::keyClick(amount, Qt::Key_Backspace);
        QTest::keyClicks(amount, QString::fromUtf8(typed));
        // Must stop the test when it fails, because the next line indexes the list. Typing may
        // neither add a bottle nor drop the one whose amount is unreadable.
        ASSERT_EQ(e.editor->values().milks.size(), 1);
        EXPECT_EQ(e.editor->values().milks[0].amountMl, expected) << '"' << typed << '"';
    }
    // Typing an amount leaves the source unspecified; the editor does not pick one by itself.
    EXPECT_EQ(e.editor->values().milks[0].source, MilkSource::unspecified);

    // The source: a line of three equal choices; a tap on the chosen one keeps it.
    QCoreApplication::processEvents();
    QList<QPushButton *> choices;
    for (const char *key : {"breast", "formula", "unspecified"})
        choices << e.get<QPushButton>(QStringLiteral("milkSource_") + QLatin1String(key));
    for (QPushButton *choice : choices) {
        EXPECT_EQ(choice->y(), choices[0]->y()) << choice->objectName().toStdString();
        EXPECT_NEAR(choice->width(), choices[0]->width(), 1) << choice->objectName().toStdString();
    }
    // Three equal choices that fill the line are together wider than the amount field: if that is
    // 300 wide, each must be over 100. Chips as narrow as their text would stay below it.
    EXPECT_GT(choices[0]->width() * 3, e.get<QLineEdit>("amount")->width()) << "not chips of their own size";
    EXPECT_TRUE(choices[2]->isChecked());
    // The first number is an index into choices, so breast is tapped twice and then formula. The
    // repeated tap shows the difference from moods and meals, where it would clear the choice.
    for (const auto &[tapped, expected] :
         {std::pair{0, MilkSource::breast}, std::pair{0, MilkSource::breast}, std::pair{1, MilkSource::formula}}) {
        QTest::mouseClick(choices[tapped], Qt::LeftButton);
        EXPECT_EQ(e.editor->values().milks[0].source, expected);
        EXPECT_TRUE(choices[tapped]->isChecked());
    }
    // Choosing formula has released breast, so one source at most is checked.
    EXPECT_FALSE(choices[0]->isChecked());
}

// Removes the first of three bottles. A row that found its record by position would show its
// neighbour's data afterwards.
TEST(ChildLogEditor, RemovingABottleLeavesTheOtherRowsOnTheirOwnRecordsAndCountersHaveNoTop)
{
    const QString classId = QStringLiteral("class");
    AppTestScope::Options options;
    options.overrides.push_back(
        configOverride(classId, []() -> QCoro::Task<ClassLogConfig> { co_return configOf(true, true); }));
    EditorFixture e(std::move(options));
    const QDateTime morning(QDate::currentDate(), QTime(8, 0));
    QList<MilkEntry> milks;
    // The amount is also the id and the note, so a row that mixes two records is seen at once:
    // "150|200 ml" could not pass for a correct row.
    for (int amount : {100, 150, 200})
        milks << MilkEntry(QString::number(amount), morning, amount, MilkSource::formula,
                           QString::number(amount) + " ml");
    e.open(paramsOf(childOf("child"), logOf("child", true, milks), classId));
    QList<MilkSessionRow *> rows = e.editor->findChildren<MilkSessionRow *>();
    ASSERT_EQ(rows.size(), 3);
    // Removing the first row moves both others up one place; removing the last would move none and
    // prove nothing.
    QTest::mouseClick(rows[0]->findChild<QWidget *>("removeEntry"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QStringList shown;
    // A removed row can still be a child of the editor until it is deleted, so the hidden ones are
    // passed over.
    for (auto *row : e.editor->findChildren<MilkSessionRow *>())
        if (row->isVisibleTo(e.editor))
            shown << row->amountField()->text() + '|' + row->notesField()->text();
    EXPECT_EQ(shown, QStringList({"150|150 ml", "200|200 ml"}));

    // Counters stop at 0 and have no upper bound.
    auto *pees = e.get<platform::ui::CounterTile>("pottyPees");
    EXPECT_FALSE(pees->findChild<QWidget *>("counterMinus")->isEnabled());
    // Set in code to save 99 clicks; the click that follows takes the count from 99 to 100, past
    // two digits.
    pees->setValue(99);
    QTest::mouseClick(pees->findChild<QWidget *>("counterPlus"), Qt::LeftButton);
    EXPECT_EQ(pees->value(), 100);

    // The rows were checked on the screen; this checks that the values a save would use have moved
    // up as well, with 150 now first.
    const auto values = e.editor->values();
    EXPECT_EQ(values.pottyPees, 100);
    ASSERT_EQ(values.milks.size(), 2);
    EXPECT_EQ(values.milks[0].amountMl, 150);
    EXPECT_EQ(values.milks[1].amountMl, 200);
}

// Goes through the header twice: signed in as one of twelve children, then without a user as a
// single child.
TEST(ChildLogEditor, HeaderNavigationAndTheMedicalBanner)
{
    const LogDay day = freshLogDay();
    EditorFixture e;
    signIn(e.f.scope, day.school.admin);
    ASSERT_TRUE(e.f.waitFor("/home"));
    const QList<ChildAllergy> mild{ChildAllergy("a", "Peanuts", AllergenSeverity::mild, std::nullopt, std::nullopt)};
    const QList<ChildCondition> two{
        ChildCondition("c1", "Asthma", std::nullopt, QStringLiteral("Inhaler"), std::nullopt),
        ChildCondition("c2", "Eczema", std::nullopt, std::nullopt, std::nullopt)};
    int moved = 0;
    // The child carries the stored child's id, so the save reaches a row the backend knows, while
    // the allergies and conditions are the test's own.
    ChildLogEditor::Params params = paramsOf(childOf(day.child.id(), mild, two), std::nullopt, day.school.classId);
    // Only the previous callback is set. Child 3 of 12 is not the last by its number, so it is the
    // absent next callback that turns Next off below.
    params.onPrev = [&] { ++moved; };
    params.position = 3;
    params.count = 12;
    e.open(params);
    EXPECT_EQ(e.get<QLabel>("childLogPosition")->text(), "3 / 12");
    EXPECT_TRUE(e.get<ChildLogNavButton>("childLogPrev")->isEnabled());
    EXPECT_FALSE(e.get<ChildLogNavButton>("childLogNext")->isEnabled()) << "the last child has no Next";
    // findChild and not get(), which would throw for the missing badge.
    EXPECT_EQ(e.editor->findChild<QWidget *>("childLogAllergyBadge"), nullptr) << "a mild allergy raises no badge";
    auto *banner = e.get<MedicalAlertBanner>("medicalAlertBanner");
    // The title counts both kinds and sets singular and plural separately. With no conditions that
    // part drops out, as the second editor below shows.
    EXPECT_EQ(banner->title(), "Medical Alert: 1 allergy, 2 conditions");
    EXPECT_FALSE(banner->isExpanded());
    EXPECT_FALSE(e.get("medicalAlertDetails")->isVisibleTo(e.editor));
    QTest::mouseClick(e.get("medicalAlertTitle"), Qt::LeftButton);
    EXPECT_TRUE(banner->isExpanded());

    // Prev saves first: while the save runs both buttons are off and a spinner
    // stands in for the position; then the sheet closes and Prev's action runs.
    ListUpdates updates(e.f.scope);
    e.click("childLogPrev");
    // Checked straight after the click with no events handled between, so the saving state must be
    // set within the click. A second tap then finds the buttons already off.
    EXPECT_TRUE(e.editor->isSaving());
    EXPECT_FALSE(e.get<ChildLogNavButton>("childLogPrev")->isEnabled());
    EXPECT_FALSE(e.get("childLogPosition")->isVisibleTo(e.editor));
    EXPECT_TRUE(e.get("childLogSavingSpinner")->isVisibleTo(e.editor));
    ASSERT_TRUE(waitUntil([&] { return moved == 1; }));
    EXPECT_TRUE(updates.waitFor(1));
    EXPECT_EQ(e.f.app->host()->modalCount(), 0);
    // Nothing was edited and no log was there before, yet the save stores the day as present.
    EXPECT_TRUE(backendLog(day).value("is_present").toBool());

    // Nobody signed in: the save ends without a message and the sheet stays.
    EditorFixture single;
    const QList<ChildAllergy> severe{
        ChildAllergy("a", "Bees", AllergenSeverity::anaphylactic, std::nullopt, std::nullopt)};
    single.open(paramsOf(childOf("other", severe), std::nullopt, "class"));
    EXPECT_EQ(single.editor->findChild<QWidget *>("childLogNavRow"), nullptr) << "one child: no navigation row";
    EXPECT_NE(single.editor->findChild<QWidget *>("childLogAllergyBadge"), nullptr);
    EXPECT_EQ(single.get<MedicalAlertBanner>("medicalAlertBanner")->title(), "Medical Alert: 1 allergy");
    // Called directly, so the result can be read: false when nothing was saved. The saving state
    // must be taken back on this path too, or the sheet would stay locked.
    EXPECT_FALSE(runTask(single.editor->saveData()));
    EXPECT_FALSE(single.editor->isSaving());
    EXPECT_EQ(single.f.message(), "");
    EXPECT_EQ(single.f.app->host()->modalCount(), 1);
}

TEST(ChildLogEditor, SavingClosesTheSheetLogsARefusedEntryAndAFailedSaveKeepsTheEdits)
{
    const LogDay day = freshLogDay();
    AppTestScope::Options options;
    // The bottle inserts are refused; everything else reaches the stand-in.
    auto refusing = std::make_shared<RewritingTransport>();
    // A response returned here is given to the app in place of the backend's; nullopt lets the
    // request go through. Only inserts of bottles are answered, so the day's own row is still
    // written.
    refusing->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (RewritingTransport::isTable(request, "POST", QStringLiteral("milk_entries")))
            return RewritingTransport::jsonResponse(400, R"({"message":"bottle refused","code":"23514"})");
        return std::nullopt;
    };
    options.transport = refusing;
    EditorFixture e(std::move(options));
    signIn(e.f.scope, day.school.admin);
    ASSERT_TRUE(e.f.waitFor("/home"));

    // A class id the backend refuses: the log write fails, the edits stay.
    e.open(paramsOf(day.child, std::nullopt, QStringLiteral("not-a-class")));
    // The two taps end where they began, as present, so the teacher's note is on show again when
    // it is filled in.
    e.click("attendanceAbsent");
    e.click("attendancePresent");
    e.get<QPlainTextEdit>("teacherNote")->setPlainText("Painted a cat");
    e.click("childLogSave");
    ASSERT_TRUE(e.f.waitForMessage("Error saving: "));
    EXPECT_FALSE(e.editor->isSaving());
    EXPECT_EQ(e.editor->values().note, "Painted a cat");
    EXPECT_EQ(e.f.app->host()->modalCount(), 1);
    // The failed save left its sheet open. It is closed here so that the count of 0 further down
    // speaks for the second editor alone.
    e.f.app->host()->dismissAllModals();

    // A refused bottle is logged, the next one follows, and the save still
    // closes.
    serviceInsert(QStringLiteral("class_daily_log_config"),
                  QJsonObject{{"class_id", day.school.classId}, {"school_id", day.school.id}, {"track_milk", true}});
    // Starts after the failed save, so the lines counted below belong to the second one.
    LogCapture log;
    auto *editor = e.open(paramsOf(day.child, std::nullopt, day.school.classId));
    // The configuration row comes from the backend this time, and the bottles appear only once it
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return e.get("bottlesSection")->isVisibleTo(editor); }));
    // Two bottles, because the second failure in the log shows that the first refusal did not end
    // the loop.
    e.click("addMilk");
    e.click("addMilk");
    ListUpdates updates(e.f.scope);
    e.click("childLogSave");
    ASSERT_TRUE(waitUntil([&] { return e.f.app->host()->modalCount() == 0; }));
    EXPECT_TRUE(updates.waitFor(1));
    const QStringList failed = log.linesStartingWith("[ChildLogEditor] milk save failed: ");
    EXPECT_EQ(failed.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.value(0).contains("bottle refused")) << failed.value(0).toStdString();
    // The day's row stays stored although both of its bottles were refused.
    EXPECT_TRUE(backendLog(day).value("is_present").toBool());
}

// The list was read while the child had no log; another device then stored
// the day. Saved unchanged from the editor opened with no log, by Save &
// Close or by Next, the day keeps every field stored there; only an arrival
// time it lacked is added.
TEST(ChildLogEditor, AnUnchangedSaveOverADayStoredElsewhereKeepsItsFields)
{
    struct Case {
        const char *what;
        QJsonObject elsewhere;
    };
    const Case cases[] = {
        {"mood only", {{"arrival_mood", "upset"}}},
        {"meals and a note",
         {{"breakfast_status", "ate_well"}, {"lunch_status", "ate_none"}, {"teacher_note", "From the office"}}},
        {"counters and sunscreen",
         {{"nappy_pees", 3}, {"potty_poos", 1}, {"potty_accidents", 2}, {"sunscreen_applied", true}}},
    };
    for (const Case &c : cases) {
        // Each pairing of a case and a button takes its own fresh day, six in all, so no run sees
        // a row another has stored.
        for (const QString button : {"childLogSave", "childLogNext"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + button.toStdString());
            const LogDay day = freshLogDay();
            EditorFixture e;
            signIn(e.f.scope, day.school.admin);
            ASSERT_TRUE(e.f.waitFor("/home"));
            // Must come before storeLog(): the list has to be read while the day is still empty,
            // or the editor would not be working from an outdated view.
            ASSERT_FALSE(listedLog(e.f.scope, day).has_value());

            QJsonObject stored = c.elsewhere;
            // For Next the stored 7:30 has to survive exactly; for Save the day has no arrival, so
            // the save has to add one. The two buttons thus cover both outcomes.
            if (button == "childLogNext") // the other device noted the arrival too
                stored.insert("arrival_time", platform::core::formatInstant(at(day.date, 7, 30)));
            storeLog(day, stored);
            const QJsonObject before = backendLog(day);

            int moved = 0;
            // Passes no log although the row now exists. The editor therefore shows empty fields
            // and counters at 0, and writing those out would wipe the stored day.
            ChildLogEditor::Params params = paramsOf(day.child, std::nullopt, day.school.classId);
            params.onNext = [&] { ++moved; };
            params.position = 1;
            params.count = 2;
            e.open(params);
            e.click(button);
            ASSERT_TRUE(waitUntil([&] { return e.f.app->host()->modalCount() == 0; }));
            EXPECT_EQ(moved, button == "childLogNext" ? 1 : 0);

            const QJsonObject after = backendLog(day);
            // Compares every column of the earlier row, not just those the case names: a
            // nappy_pees of 3 must still be 3, though the editor showed 0. The update time is left
            // out because a write may change it.
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                if (it.key() == "updated_at")
                    continue;
                if (it.key() == "arrival_time" && it.value().isNull())
                    EXPECT_FALSE(after.value(it.key()).isNull()) << "an arrival the day lacked is noted";
                else
                    EXPECT_EQ(after.value(it.key()), QJsonValue(it.value())) << it.key().toStdString();
            }
        }
    }
}

// Next pressed, then a breakfast chosen while the save's answer is on its
// way: the choice is stored before the editor moves to the next child.
TEST(ChildLogEditor, AChoiceMadeWhileNextSavesIsStoredBeforeTheEditorMovesOn)
{
    const LogDay day = freshLogDay();
    storeLog(day, {{"is_present", true}, {"lunch_status", "ate_some"}});
    AppTestScope::Options options;
    // Stops just the requests that change the day, so signing in and reading the list run
    // normally.
    auto holding = std::make_shared<HoldingTransport>(
        [](const platform::backend::HttpRequest &request) { return RewritingTransport::isDayChange(request); });
    options.transport = holding;
    EditorFixture e(std::move(options));
    signIn(e.f.scope, day.school.admin);
    ASSERT_TRUE(e.f.waitFor("/home"));
    const std::optional<DailyLog> listed = listedLog(e.f.scope, day);
    ASSERT_TRUE(listed.has_value());

    int moved = 0;
    ChildLogEditor::Params params = paramsOf(day.child, listed, day.school.classId);
    params.onNext = [&] { ++moved; };
    params.position = 1;
    params.count = 2;
    e.open(params);
    // Gives the save a change to write; without one there might be no request to hold.
    QTest::mouseClick(e.get<platform::ui::ChoiceBoxes>("lunchChips")->box("ate_well"), Qt::LeftButton);
    e.click("childLogNext");
    // Waiting for the held request makes sure the breakfast is chosen after the save took its
    // values. A tap before that would simply be part of the first write.
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
    ASSERT_TRUE(e.editor->isSaving());
    QTest::mouseClick(e.get<platform::ui::ChoiceBoxes>("breakfastChips")->box("ate_none"), Qt::LeftButton);
    EXPECT_EQ(e.editor->values().breakfast, MealStatus::ateNone) << "the choice is shown";
    holding->release();

    ASSERT_TRUE(waitUntil([&] { return e.f.app->host()->modalCount() == 0; }));
    // Exactly once, although the late choice needs another write after the held one.
    EXPECT_EQ(moved, 1);
    const QJsonObject stored = backendLog(day);
    EXPECT_EQ(stored.value("lunch_status").toString(), "ate_well");
    EXPECT_EQ(stored.value("breakfast_status").toString(), "ate_none") << "what was shown is what is stored";
}

// A save whose lunch another device changed while it was on its way, and a
// breakfast chosen meanwhile: the editor shows the day as stored with the
// breakfast still chosen, and saving again stores it.
TEST(ChildLogEditor, AChoiceMadeWhileASaveIsKeptOutStaysChosen)
{
    const LogDay day = freshLogDay();
    const QString logId = storeLog(day, {{"is_present", true}, {"lunch_status", "ate_some"}});
    AppTestScope::Options options;
    // Lunch has three values in this test: ate_some when the editor opens, ate_well chosen here
    // and ate_none stored elsewhere while the save is held. The stored one wins, and the breakfast
    // must not be lost with it.
    auto holding = std::make_shared<HoldingTransport>(
        [](const platform::backend::HttpRequest &request) { return RewritingTransport::isDayChange(request); }, true);
    options.transport = holding;
    EditorFixture e(std::move(options));
    signIn(e.f.scope, day.school.admin);
    ASSERT_TRUE(e.f.waitFor("/home"));
    const std::optional<DailyLog> listed = listedLog(e.f.scope, day);
    ASSERT_TRUE(listed.has_value());

    e.open(paramsOf(day.child, listed, day.school.classId));
    QTest::mouseClick(e.get<platform::ui::ChoiceBoxes>("lunchChips")->box("ate_well"), Qt::LeftButton);
    e.click("childLogSave");
    ASSERT_TRUE(waitUntil([&] { return holding->holding(); }));
    // Sent by the test itself and not through the app's transport, so it reaches the row while the
    // app's own write is still held.
    const HttpReply elsewhere = serviceRequest("PATCH", QStringLiteral("/rest/v1/daily_logs?id=eq.") + logId,
                                               R"({"lunch_status":"ate_none"})");
    ASSERT_LT(elsewhere.status, 300) << elsewhere.body.toStdString();
    QTest::mouseClick(e.get<platform::ui::ChoiceBoxes>("breakfastChips")->box("ate_none"), Qt::LeftButton);
    holding->release();

    // Both conditions are needed: the saving state alone could be read before the stored lunch has
    // been put into the editor.
    ASSERT_TRUE(waitUntil([&] { return !e.editor->isSaving() && e.editor->values().lunch == MealStatus::ateNone; }));
    EXPECT_EQ(e.f.app->host()->modalCount(), 1) << "the editor stays to show what was kept";
    EXPECT_EQ(e.editor->values().breakfast, MealStatus::ateNone) << "the choice made meanwhile is still shown";
    // The editor now starts from the stored lunch, so this save has only the breakfast to add and
    // meets no further conflict.
    e.click("childLogSave");
    ASSERT_TRUE(waitUntil([&] { return e.f.app->host()->modalCount() == 0; }));
    EXPECT_EQ(backendLog(day).value("breakfast_status").toString(), "ate_none") << "and stored";
    EXPECT_EQ(backendLog(day).value("lunch_status").toString(), "ate_none");
}

// A nappy's type being chosen in its sheet is an edit under way: the stored
// day that reaches the list meanwhile does not take the row from under it,
// and the type chosen is the editor's.
TEST(ChildLogEditor, AChoiceUnderWayInASheetOverTheEditorIsKeptWhenTheListChanges)
{
    const QString classId = QStringLiteral("class");
    AppTestScope::Options options;
    // No backend takes part, so the one change that reaches the list is the one the test makes
    // below.
    options.url = unreachableUrl();
    options.overrides.push_back(
        configOverride(classId, []() -> QCoro::Task<ClassLogConfig> { co_return configOf(true, true); }));
    EditorFixture e(std::move(options));
    ChildLogEditor::Params params = paramsOf(childOf("child"), std::nullopt, classId);
    DailyLog::Fields opened = logOf("child", true).fields();
    opened.classId = classId;
    opened.nappyEntries = {NappyEntry("nappy", QDateTime(QDate::currentDate(), QTime(9, 0)), NappyType::wet, {})};
    params.log = DailyLog(opened);
    auto notifier = classDailyLogNotifierProvider.notifier(e.f.scope.container());
    // The list is loaded for this class and date first, and then given the same log the editor
    // opens with, so the later update replaces a log the editor knows.
    runTask(notifier->load(classId, params.date));
    notifier->updateInList(*params.log);
    e.open(params);
    QWidget *type = e.get("nappyType");
    // A click needs a size and a place, which the row gets only after the layout has run.
    ASSERT_TRUE(waitUntil([&] { return type->isVisible() && !type->size().isEmpty(); }));
    // The nappies can lie below the visible part of the scroll area, where a click would not reach
    // them.
    e.get<QScrollArea>("childLogScroll")->ensureWidgetVisible(type);
    QCoreApplication::processEvents();
    QTest::mouseClick(type, Qt::LeftButton);
    QWidget *dirty = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The choices are in a second sheet beside the editor, so the search starts at the host.
        dirty = e.f.app->host()->findChild<QWidget *>("nappyType_dirty");
        return dirty && dirty->isVisible() && !dirty->size().isEmpty();
    }));
    // The same day with the same wet nappy; only the note differs. The update gives no reason to
    // touch the nappy, yet redrawing all the rows would drop the one being edited.
    DailyLog::Fields elsewhere = opened;
    elsewhere.teacherNote = QStringLiteral("From the office");
    notifier->updateInList(DailyLog(elsewhere));
    QCoreApplication::processEvents();
    // The editor and the type sheet are both still open. This must hold before the click, since
    // dirty points into the second sheet.
    ASSERT_EQ(e.f.app->host()->modalCount(), 2);
    QTest::mouseClick(dirty, Qt::LeftButton);
    // One nappy and not two: the choice must change the existing record rather than add another.
    EXPECT_TRUE(waitUntil([&] {
        const ChildLogValues values = e.editor->values();
        return values.nappies.size() == 1 && values.nappies[0].type == NappyType::dirty;
    })) << "the type chosen is the editor's";
}
