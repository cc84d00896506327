// Monthly invoice generation against the stand-in: the ticked templates, a
// class's tuition that replaces the all-classes one, the due date from the
// settings, the month picker, confirming, the result and its plural, and
// failures that keep the last result.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_period.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/generate_invoices_parts.h"
#include "app/features/billing/generate_invoices_screen.h"
#include "app/features/families/families_providers.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/month_calendar.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/app/support/app_screen_fixture.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Drives the invoice generation screen inside the whole application and compares what it says with
// the rows stored afterwards. A test builds a GenerateRun, writes templates, children and settings
// as the service role, and then calls open(), which signs in and waits until the screen has loaded
// them. From there it ticks templates, sets the month and calls generate(), which confirms the
// dialog and waits for the run to end. Rows that the screen loads, such as templates and settings,
// must be written before open(); children may be added between runs, which is how late billing is
// tested.
QString addTemplate(const QString &schoolId, const QString &name, double amount, const QString &category,
                    bool active = true, bool sibling = false)
{
    // No class is given, so the template applies to all classes. Tests that need a class's own
    // template insert it themselves with a class_id.
    return serviceInsert("fee_templates",
                         {{"school_id", schoolId},
                          {"name", name},
                          {"base_amount", amount},
                          {"category", category},
                          {"is_active", active},
                          {"apply_sibling_discount", sibling}})
        .value("id")
        .toString();
}

// Also used for the Afrikaans confirmation, where the sentence is translated but the month's name
// is still expected in English.
QString monthText(const QDate &date)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, "MMMM yyyy");
}

// The day has no leading zero, as in "7 March 2027". The result banner is expected to write its
// due dates this way in both languages.
QString dayText(const QDate &date)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, "d MMMM yyyy");
}

// The month's lines of the children, billed total, as stored.
double monthTotal(const QString &schoolId, const QDate &month, const QStringList &children)
{
    // The amounts are in fee_assignments but the month is on fees, so the fees of the month are
    // looked up first. They are matched by equality on the period's start, so the month passed in
    // has to be the first of the month.
    QStringList fees;
    for (const QJsonValue &row : serviceSelect("fees?select=id&school_id=eq." + schoolId + "&billing_period_start=eq." +
                                               month.toString(Qt::ISODate)))
        fees << row["id"].toString();
    double total = 0;
    // Without fees there are no ids to put in the filter below, and the total is 0.
    if (fees.isEmpty())
        return total;
    // Sums the final amount, which is after any discount, so the sibling test sees the discounts
    // in the total.
    for (const QJsonValue &row : serviceSelect("fee_assignments?select=final_amount&fee_id=in.(" + fees.join(',') +
                                               ")&child_id=in.(" + children.join(',') + ")"))
        total += row["final_amount"].toDouble();
    return total;
}

// The order of the members matters, as C++ initialises them in the order declared: the transport
// must exist before f, whose options take it, and the school is created before the app starts.
// They are destroyed in reverse, so the app goes before the transport it uses.
struct GenerateRun {
    CountingTransport counting;
    StaffSchool school;
    AppScreenFixture f;

    // The lambda is called on the spot to build the options, so capturing the language by
    // reference is fine. Nobody is signed in yet, which leaves the test room to write its rows
    // before open().
    explicit GenerateRun(const QString &role = QStringLiteral("admin"), const QString &language = QStringLiteral("en"))
        : school(freshStaffSchool(role)), f([this, &language] {
              AppTestScope::Options options;
              options.transport = counting.transport;
              options.systemLanguages = {language};
              return options;
          }())
    {
    }

    // fromHub: reached as a user does, through the admin hub and the billing hub.
    void open(bool fromHub = false)
    {
        // Signing in comes first, and Home has to be reached before another route is pushed.
        runTask(authNotifierProvider.notifier(f.scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        f.waitFor(QStringLiteral("/home"));
        if (fromHub) {
            f.router->goBranch(7);
            // The ASSERT macros return from the function they stand in and so need one that
            // returns nothing, which is why open(), confirmWith() and generate() are void. A
            // failure here ends open(), not the test that called it.
            ASSERT_TRUE(
                waitUntil([&] { return f.find("adminTile_billing") && f.get("adminTile_billing")->isVisible(); }));
            f.click("adminTile_billing");
            ASSERT_TRUE(waitUntil([&] { return f.find("billingGenerate") && f.get("billingGenerate")->isVisible(); }));
            f.click("billingGenerate");
        } else {
            f.router->push(QStringLiteral("/billing/generate"));
        }
        // The templates decide what is ticked and the settings decide the due date, so both must
        // have finished loading, not just the screen have appeared.
        ASSERT_TRUE(waitUntil([&] {
            const auto templates = f.scope.container().read(feeTemplatesProvider);
            const auto settings = f.scope.container().read(billingSettingsProvider);
            return screen() && templates.hasValue() && !templates.isLoading() && settings.hasValue() &&
                !settings.isLoading();
        }));
        // Lets the screen take in the loaded values before a test reads its labels.
        QCoreApplication::processEvents();
    }
    // Null when the screen is not in the app, which the test of leaving the screen relies on; the
    // other helpers dereference it and need it open.
    GenerateInvoicesScreen *screen() const { return f.find<GenerateInvoicesScreen>("generateInvoicesScreen"); }
    QSet<QString> selected() const { return screen()->selectedTemplateIds(); }
    // Tells whether a widget is hidden within the screen, whether or not the window itself is
    // showing. The fixture's own shown() is different: it gives the text.
    bool shown(const QString &name) const { return f.get(name)->isVisibleTo(screen()); }
    QString banner(const QString &name) const { return f.get<GenerateBanner>(name)->text(); }
    QPushButton *button() const { return f.get<QPushButton>("generateButton"); }
    // A click toggles, so a second tick() on the same template takes it out of the selection.
    // Taking out the last one has an effect of its own, tested below.
    void tick(const QString &id) { f.click("generateTemplate_" + id); }

    // Presses the button and answers the confirmation with the given button.
    void confirmWith(const QString &answer)
    {
        // The answer is the object name of a dialog button, "confirmAccept" or "confirmCancel".
        // The button is awaited because the dialog is not there yet right after the click.
        f.click("generateButton");
        ASSERT_TRUE(waitUntil([&] { return f.find(answer) && f.find(answer)->isVisible(); }));
        f.click(answer);
    }
    // Confirms and waits for the run to end.
    void generate()
    {
        confirmWith("confirmAccept");
        // Waits for the start before the end. With the second wait alone, a run that had not begun
        // yet would look like one that had finished.
        ASSERT_TRUE(waitUntil([&] { return screen()->isGenerating(); }));
        ASSERT_TRUE(waitUntil([&] { return !screen()->isGenerating(); }));
    }
    // Counts the school's lines over all months and whatever their status, so a cancelled line is
    // still included.
    QJsonArray lines() const
    {
        QStringList fees;
        for (const QJsonValue &row : serviceSelect("fees?select=id&school_id=eq." + school.schoolId))
            fees << row["id"].toString();
        if (fees.isEmpty())
            return {};
        return serviceSelect("fee_assignments?select=id&fee_id=in.(" + fees.join(',') + ")");
    }
};

} // namespace

TEST(BillingPeriod, DueDateFallsOnTheMonthsLastDayWhenShorter)
{
    struct Row {
        QDate period;
        int dueDay;
        QDate due;
    };
    // A due day beyond the month's length is drawn back to its last day: day 31 gives 28 February
    // in 2027, 29 February in the leap year 2028 and 30 April. A day that fits is kept, such as
    // the 7th of March.
    for (const Row &row :
         {Row{QDate(2027, 2, 1), 28, QDate(2027, 2, 28)}, Row{QDate(2027, 2, 1), 31, QDate(2027, 2, 28)},
          Row{QDate(2028, 2, 1), 31, QDate(2028, 2, 29)}, Row{QDate(2028, 2, 1), 29, QDate(2028, 2, 29)},
          Row{QDate(2027, 4, 1), 31, QDate(2027, 4, 30)}, Row{QDate(2027, 3, 1), 31, QDate(2027, 3, 31)},
          Row{QDate(2027, 3, 1), 7, QDate(2027, 3, 7)}})
        EXPECT_EQ(billingDueDate(row.period, row.dueDay), row.due)
            << row.period.toString().toStdString() << " day " << row.dueDay;
    // The range runs from January of the year before to January two years ahead. Any day in 2026
    // gives January 2025 to January 2028, so 14 December is treated as the rest of its year is,
    // and the next January moves both ends on by a year.
    EXPECT_EQ(billingMonthRange(QDate(2026, 12, 14)), std::make_pair(QDate(2025, 1, 1), QDate(2028, 1, 1)));
    EXPECT_EQ(billingMonthRange(QDate(2027, 1, 1)), std::make_pair(QDate(2026, 1, 1), QDate(2029, 1, 1)));
}

TEST(GenerateInvoices, TuitionIsTickedWhenTheSelectionIsEmpty)
{
    GenerateRun run;
    const QString schoolId = run.school.schoolId;
    const QString tuition = addTemplate(schoolId, "Tuition", 1500, "tuition");
    // Inserted directly because addTemplate() cannot give a template a class.
    const QString classTuition = serviceInsert("fee_templates",
                                               {{"school_id", schoolId},
                                                {"class_id", run.school.classId},
                                                {"name", "Class Tuition"},
                                                {"base_amount", 900},
                                                {"category", "tuition"}})
                                     .value("id")
                                     .toString();
    const QString art = addTemplate(schoolId, "Art", 200, "extra", true, true);
    const QString old = addTemplate(schoolId, "Old Tuition", 1000, "tuition", false);
    run.open();

    // Nobody has ticked anything yet: both tuition templates are chosen by default, the class's
    // own included, while the extra is left out.
    EXPECT_EQ(run.selected(), QSet<QString>({tuition, classTuition}));
    EXPECT_EQ(run.f.find("generateTemplate_" + old), nullptr); // inactive templates never show
    // The count is 2 although three tuition templates are stored, because the inactive one is not
    // counted.
    EXPECT_EQ(run.f.shown("generateTuitionLabel"), "MONTHLY TUITION (2)");
    EXPECT_EQ(run.f.shown("generateExtraLabel"), "EXTRA & ONCE-OFF FEES (1)");
    EXPECT_FALSE(run.shown("generateNoTemplates"));
    auto *artTile = run.f.get<TemplateCheckTile>("generateTemplate_" + art);
    EXPECT_EQ(artTile->findChild<QLabel *>("generateTemplateSubtitle")->text(), "R200,00 · All classes · Sibling %");
    EXPECT_FALSE(artTile->isChecked());
    const QString month = monthText(QDate::currentDate());
    EXPECT_EQ(run.banner("generatePreview"),
              "Will generate invoices for 2 fee types for all active children in " + month + ".");

    run.tick(art);
    EXPECT_TRUE(artTile->isChecked());
    // Art was ticked before the two tuitions are taken out. In the other order the selection would
    // be empty for a moment, and that ticks the tuitions again.
    run.tick(tuition);
    run.tick(classTuition);
    EXPECT_EQ(run.selected(), QSet<QString>({art}));
    EXPECT_EQ(run.banner("generatePreview"),
              "Will generate invoices for 1 fee type for all active children in " + month + ".");
    // Unticking the last one ticks the tuition templates again.
    run.tick(art);
    EXPECT_EQ(run.selected(), QSet<QString>({tuition, classTuition}));
    EXPECT_TRUE(run.f.get<TemplateCheckTile>("generateTemplate_" + tuition)->isChecked());
    EXPECT_TRUE(run.button()->isEnabled());
    // Ticking is handled on the device: after all the clicks above the count has not moved past
    // what loading the screen needed.
    EXPECT_EQ(*run.counting.requests, 2); // the templates and the settings only
}

// A class's own tuition template bills that class's children instead of the
// all-classes one, and its tile says so.
TEST(GenerateInvoices, AClassTuitionSaysItReplacesAllClassesForItsClass)
{
    // The note belongs only where a class's tuition meets an all-classes tuition. The last three
    // rows break that pair in turn: no all-classes template, one that is an extra, and a class
    // template that is an extra.
    struct Row {
        const char *language;
        const char *allClasses; // category of the all-classes template, "" for none
        const char *classCategory; // category of the class's own template
        const char *note; // on the class's tile, "" for none; {class} the class's name
    };
    for (const Row &row : {
             Row{"en", "tuition", "tuition", "replaces All classes for {class}"},
             Row{"af", "tuition", "tuition", "vervang Alle klasse vir {class}"},
             Row{"en", "", "tuition", ""},
             Row{"en", "extra", "tuition", ""},
             Row{"en", "tuition", "extra", ""},
         }) {
        SCOPED_TRACE(std::string(row.language) + " " + row.allClasses + " / " + row.classCategory);
        GenerateRun run(QStringLiteral("admin"), QString::fromLatin1(row.language));
        const QString schoolId = run.school.schoolId;
        std::optional<QString> all;
        // An empty string starts with its terminating zero, so this is false for "" and no
        // all-classes template is written.
        if (*row.allClasses)
            all = addTemplate(schoolId, "Tuition", 1500, row.allClasses);
        const QString own = serviceInsert("fee_templates",
                                          {{"school_id", schoolId},
                                           {"class_id", run.school.classId},
                                           {"name", "Class Tuition"},
                                           {"base_amount", 900},
                                           {"category", row.classCategory}})
                                .value("id")
                                .toString();
        // The school's class comes ready-made from freshStaffSchool(), so its name is read back
        // rather than assumed.
        const QString className =
            serviceSelect("classes?select=name&id=eq." + run.school.classId).at(0)["name"].toString();
        run.open();
        // A missing label and a hidden one both give an empty text, so the table can write "" for
        // either.
        const auto note = [&](const QString &id) {
            auto *label =
                run.f.get<TemplateCheckTile>("generateTemplate_" + id)->findChild<QLabel *>("generateTemplateNote");
            return label && label->isVisibleTo(run.screen()) ? label->text() : QString();
        };
        EXPECT_EQ(note(own), QString::fromUtf8(row.note).replace("{class}", className));
        if (all) {
            EXPECT_EQ(note(*all), "") << "the all-classes tile says nothing";
        }
    }
}

TEST(GenerateInvoices, WithoutTuitionNothingIsTicked)
{
    struct Row {
        const char *what;
        bool extra;
    };
    for (const Row &row : {Row{"only an extra", true}, Row{"no active template", false}}) {
        SCOPED_TRACE(row.what);
        GenerateRun run;
        // The last argument is whether the template is active. In the second row the template is
        // stored but inactive, which the screen must treat as having none.
        const QString extra = addTemplate(run.school.schoolId, "Swimming", 150, "extra", row.extra);
        run.open();
        EXPECT_TRUE(run.selected().isEmpty());
        EXPECT_FALSE(run.button()->isEnabled());
        EXPECT_EQ(run.banner("generatePreview"), "Select at least one fee template to generate invoices.");
        // The notice is for a school without an active template. With only an extra it stays
        // hidden, even though nothing is ticked.
        EXPECT_EQ(run.shown("generateNoTemplates"), !row.extra);
        EXPECT_EQ(run.shown("generateTuitionLabel"), false);
        EXPECT_EQ(run.shown("generateExtraLabel"), row.extra);
        if (row.extra) {
            // An extra is enough to generate with; the button waits for a selection, not for a
            // tuition.
            run.tick(extra);
            EXPECT_TRUE(run.button()->isEnabled());
        }
    }
}

TEST(GenerateInvoices, DueDateFollowsTheSettingsAndThePickedMonth)
{
    struct Row {
        int dueDay;
        QDate month; // none: leave the current month
        QString due;
    };
    // Read once, so the expected dates and the picker's range are worked out from the same day.
    const QDate today = QDate::currentDate();
    const QDate february(today.year() + 1, 2, 1);
    const QDate leapFebruary(2028, 2, 1);
    // The same February with days 28 and 31 must show the same date. The last row has no month and
    // checks that the current one is used as it stands.
    const Row rows[] = {
        {28, february, "28 February " + QString::number(february.year())},
        {31, february, "28 February " + QString::number(february.year())},
        {31, leapFebruary, "29 February 2028"},
        {5, {}, "5 " + QLocale(QLocale::English).monthName(today.month()) + " " + QString::number(today.year())},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.dueDay);
        GenerateRun run;
        // Has to be stored before open(), which waits for the settings to load.
        serviceInsert("billing_settings", {{"school_id", run.school.schoolId}, {"due_day", row.dueDay}});
        addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
        run.open();
        if (row.month.isValid()) {
            // February of next year is always in range, as the range reaches to January of the
            // year after. February 2028 depends on today: in 2026 the range ends on 1 January
            // 2028, a month short, so that row takes the other branch.
            const auto [first, last] = billingMonthRange(today);
            if (row.month >= first && row.month <= last) {
                // Through the picker: a mid-month day cannot be chosen, paging chooses the first.
                run.f.click("generatePeriodCard");
                ASSERT_TRUE(waitUntil([&] { return run.f.find("datePickerCalendar") != nullptr; }));
                auto *calendar = run.f.get<platform::ui::MonthCalendar>("datePickerCalendar");
                EXPECT_EQ(calendar->minimumDate(), first);
                EXPECT_EQ(calendar->maximumDate(), last);
                EXPECT_EQ(run.f.shown("dialogTitle"), "Select billing month");
                EXPECT_EQ(run.f.shown("datePickerCaption"), "Month/Year");
                // Asks for the 15th of the month. The calendar refuses it and stays on the first
                // of the current month.
                calendar->setSelectedDate(row.month.addDays(14));
                EXPECT_EQ(calendar->selectedDate(), firstOfMonth(today));
                // Paging to a month selects its first day, which makes the choice one of months
                // although the widget shows days.
                calendar->setCurrentPage(row.month.year(), row.month.month());
                EXPECT_EQ(calendar->selectedDate(), row.month);
                run.f.click("pickerOk");
                // The dialog hands its answer back after the click, so the screen's month is
                // awaited before the labels are read.
                ASSERT_TRUE(waitUntil([&] { return run.screen()->billingPeriod() == row.month; }));
            } else {
                // Set directly, since the picker could not reach this month; the due date must
                // still be right for it.
                run.screen()->setBillingPeriod(row.month); // beyond today's picker range
            }
        }
        EXPECT_EQ(run.f.shown("generateDueDate"), "Due date: " + row.due);
        EXPECT_EQ(run.f.shown("generatePeriod"), monthText(run.screen()->billingPeriod()));
    }
}

// A second run bills what the month has no line for and says, template by
// template, what it did and why it billed nothing more.
TEST(GenerateInvoices, RunAgainBillsOnlyWhatTheMonthLacksAndSaysWhy)
{
    // One child and three templates to begin with. Four runs follow on the same month, each with
    // one change since the one before: none, a new child and a new template, then a cancelled
    // line.
    GenerateRun run;
    const QString schoolId = run.school.schoolId;
    addChild(schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    addTemplate(schoolId, "Tuition", 1500, "tuition");
    const QString art = addTemplate(schoolId, "Art", 200, "extra");
    const QString trip = addTemplate(schoolId, "Trip", 80, "once_off");
    run.open();
    // The tuition is ticked by default, so this first run bills Tuition and Art; the Trip is held
    // back for later.
    run.tick(art);
    run.generate();
    EXPECT_EQ(run.banner("generateResult"),
              "Done! 2 invoices generated successfully.\nTuition: 1 new invoice\nArt: 1 new invoice");
    EXPECT_FALSE(run.shown("generatePreview"));
    EXPECT_TRUE(run.shown("generateViewInvoices"));
    // Mia has one line for each of the two templates.
    EXPECT_EQ(run.lines().size(), 2);

    // Nothing has changed since the first run, so both templates report the child as already
    // billed and no line is added.
    run.generate();
    EXPECT_EQ(run.banner("generateResult"),
              "Done! 0 invoices generated successfully.\nTuition: 1 child already "
              "billed\nArt: 1 child already billed");
    addChild(schoolId, run.school.classId, std::nullopt, "Ben", "2022-03-03");
    run.tick(trip);
    run.generate();
    // Ben is billed late where the month has lines, and so is the Trip,
    // billed for the first time: due six days after they are billed, as the
    // month's lines were after its start, or on the 7th when that is later.
    const QDate lateDue = std::max(billingDueDate(QDate::currentDate(), 7), QDate::currentDate().addDays(6));
    // The school has no settings of its own, and the month's due day is then the 7th, six days
    // after the first. Billed on the 10th, a late line is due on the 16th; billed on the 1st, both
    // rules give the 7th.
    const QString due = "billed late, due " + dayText(lateDue) + ": Ben Test";
    // Four new lines: Ben's Tuition and Art, and the Trip for both children. Ben is named as late
    // where the month already had lines from that template, while the Trip, new to the month,
    // gives one date for its lines as a whole. Mia is the child already billed.
    EXPECT_EQ(run.banner("generateResult"),
              "Done! 4 invoices generated successfully.\nTuition: 1 new invoice · " + due +
                  " · 1 child already billed\nTrip: 2 new invoices · billed after the month's first invoices, due " +
                  dayText(lateDue) + "\nArt: 1 new invoice · " + due + " · 1 child already billed");
    for (const QJsonValue &fee :
         serviceSelect("fees?select=due_date&school_id=eq." + schoolId + "&template_id=eq." + trip))
        EXPECT_EQ(fee["due_date"].toString(), lateDue.toString(Qt::ISODate)) << "the Trip's lines";
    // The two lines of the first run plus these four; the second run added none.
    EXPECT_EQ(run.lines().size(), 6);

    // Ben's trip cancelled: not billed again, and said so.
    serviceRequest(
        "PATCH",
        "/rest/v1/fee_assignments?base_amount=eq.80&child_id=eq." +
            serviceSelect("children?select=id&first_name=eq.Ben&school_id=eq." + schoolId).first()["id"].toString(),
        R"({"status":"cancelled"})", {{"Content-Type", "application/json"}});
    run.generate();
    // With Ben's Trip cancelled, the Trip's two children are reported separately: Mia as billed
    // already, Ben as cancelled.
    EXPECT_EQ(run.banner("generateResult"),
              "Done! 0 invoices generated successfully.\nTuition: 2 children already billed\nTrip: 1 child already "
              "billed · 1 child's invoice cancelled, not billed again\nArt: 2 children already billed");
    // The cancelled line is still stored and still counted, so six means that no replacement was
    // written.
    EXPECT_EQ(run.lines().size(), 6);

    // Another month: the result goes with the old one.
    run.screen()->setBillingPeriod(QDate::currentDate().addMonths(1));
    // The preview and the result take turns on the screen, so changing the month brings the
    // preview back.
    EXPECT_TRUE(run.shown("generatePreview"));
    EXPECT_FALSE(run.shown("generateResult"));
    EXPECT_FALSE(run.shown("generateViewInvoices"));
}

// A month billed before and billed again after its due day: the new line is
// due as long after the day it is billed as the month's first lines were
// after the month's start, so it is neither overdue nor counted so; the
// month's first line keeps its date.
TEST(GenerateInvoices, ALineBilledAfterTheDueDayIsNotOverdueOnTheDayItIsBilled)
{
    // Both languages go through the same steps; what differs is the wording and the template's
    // name.
    struct Row {
        const char *language;
        const char *tuition;
        QString late; // the template's result line, %1 the late date
    };
    const Row rows[] = {
        {"en", "Tuition", "Tuition: 1 new invoice · billed late, due %1: Ben Test · 1 child already billed"},
        {"af", "Skoolgeld",
         "Skoolgeld: 1 nuwe faktuur · laat gefaktureer, verval %1: Ben Test · 1 kind reeds "
         "gefaktureer"},
    };
    const QDate today = QDate::currentDate();
    const QDate lastMonth = firstOfMonth(today).addMonths(-1); // its due day, the 7th, is past
    for (const Row &row : rows) {
        SCOPED_TRACE(row.language);
        GenerateRun run(QStringLiteral("admin"), QString::fromLatin1(row.language));
        const QString schoolId = run.school.schoolId;
        // Enrolled before the first run, so hers is the line that keeps the month's ordinary due
        // date.
        const QString mia = addChild(schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
        addTemplate(schoolId, row.tuition, 1500, "tuition");
        run.open();
        // Set on the screen directly, without the picker. In a past month the due day is certain
        // to be over, whatever day the test runs on.
        run.screen()->setBillingPeriod(lastMonth);
        run.generate();
        // Enrolled between the two runs, so the second run finds a month that has lines but none
        // for him.
        const QString ben = addChild(schoolId, run.school.classId, std::nullopt, "Ben", "2022-03-03");
        run.generate();
        // section('\n', 1) drops the first line, the total, and leaves the template lines. The
        // month's first lines fall due on the 7th, six days after its start, so the late one is
        // due six days after today.
        EXPECT_EQ(run.banner("generateResult").section('\n', 1), QString(row.late).arg(dayText(today.addDays(6))));

        // Each child has a single line in this test, so the first row is the one wanted. The due
        // date is stored on the fee and is read through the line.
        const auto dueOf = [&](const QString &child) {
            const QJsonArray lines = serviceSelect("fee_assignments?select=fees(due_date)&child_id=eq." + child);
            return lines.isEmpty() ? QString() : lines.first()["fees"]["due_date"].toString();
        };
        EXPECT_EQ(dueOf(mia), lastMonth.addDays(6).toString(Qt::ISODate));
        // Ben's date differs from Mia's for the same template and month. As the date belongs to
        // the fee, their two lines must hang on different fees.
        EXPECT_EQ(dueOf(ben), today.addDays(6).toString(Qt::ISODate));
        // The overdue list and the figures of the hub and Home hold Mia's line only.
        auto repository = run.f.scope.container().read(billingRepositoryProvider);
        QStringList overdue;
        for (const FeeAssignmentWithDetails &line : runTask(repository->getOverdueAssignments(schoolId)))
            overdue << line.childFirstName();
        // Mia's line fell due last month and Ben's is due in six days, so only hers may be listed.
        EXPECT_EQ(overdue, QStringList{"Mia"});
        const BillingSummary summary = runTask(repository->getBillingSummary(schoolId));
        EXPECT_EQ(summary.overdueCount(), 1);
        EXPECT_DOUBLE_EQ(summary.overdueAmount(), 1500);
        // The line left over is Ben's: it counts as pending, and Mia's overdue one is not counted
        // here a second time.
        EXPECT_EQ(summary.pendingCount(), 1);
    }
}

// A template ticked for the first time after the due day of a month already
// billed: its lines are due as any line written once the month has lines,
// not on the month's past date, so they are overdue nowhere on the day they
// are billed, and the result names their date.
TEST(GenerateInvoices, ATemplateFirstBilledAfterTheDueDayIsNotOverdueOnTheDayItIsBilled)
{
    // Unlike the test before, no child is added between the runs; here it is the template that is
    // new to the month.
    struct Row {
        const char *language;
        const char *trip;
        QString line; // the template's result line, %1 its due date
    };
    const Row rows[] = {
        {"en", "Trip", "Trip: 1 new invoice · billed after the month's first invoices, due %1"},
        {"af", "Uitstappie", "Uitstappie: 1 nuwe faktuur · gefaktureer ná die maand se eerste fakture, verval %1"},
    };
    const QDate today = QDate::currentDate();
    const QDate lastMonth = firstOfMonth(today).addMonths(-1); // its due day, the 7th, is past
    for (const Row &row : rows) {
        SCOPED_TRACE(row.language);
        GenerateRun run(QStringLiteral("admin"), QString::fromLatin1(row.language));
        const QString schoolId = run.school.schoolId;
        // The family is there for the last check, which reads the lines as the family page does.
        const QString family = addFamily(schoolId, "The Naidoos");
        addChild(schoolId, run.school.classId, family, "Mia", "2021-02-02");
        const QString tuition = addTemplate(schoolId, "Tuition", 1500, "tuition");
        const QString trip = addTemplate(schoolId, row.trip, 80, "once_off");
        run.open();
        run.screen()->setBillingPeriod(lastMonth);
        // Bills the tuition alone, since the once-off Trip is not ticked by default. This gives
        // the month its first lines.
        run.generate();
        run.tick(trip);
        // The Trip is ticked before the tuition is taken out, because an empty selection would
        // tick the tuition again.
        run.tick(tuition);
        ASSERT_EQ(run.selected(), QSet<QString>{trip});
        run.generate();
        const QDate due = today.addDays(6);
        EXPECT_EQ(run.banner("generateResult").section('\n', 1), QString(row.line).arg(dayText(due)));
        const QJsonArray fees = serviceSelect("fees?select=due_date&template_id=eq." + trip);
        // One child and one run of this template make one fee, so its date can be read at index 0.
        ASSERT_EQ(fees.size(), 1);
        EXPECT_EQ(fees.at(0)["due_date"].toString(), due.toString(Qt::ISODate));

        // The overdue list, the figures of the hub and Home and the family
        // page hold the month's tuition as overdue, the trip as not.
        auto &c = run.f.scope.container();
        QStringList overdue;
        // A line's fee name carries more after " — ", so the part before it is taken to compare
        // with the template's name.
        for (const FeeAssignmentWithDetails &line : runTask(c.future(overdueAssignmentsProvider)))
            overdue << line.feeName().section(QStringLiteral(" — "), 0, 0);
        EXPECT_EQ(overdue, QStringList{"Tuition"});
        const BillingSummary summary = runTask(c.future(billingSummaryProvider));
        EXPECT_EQ(summary.overdueCount(), 1);
        // The Trip's 80 must not be part of it: the overdue amount is the tuition's 1500 alone.
        EXPECT_DOUBLE_EQ(summary.overdueAmount(), 1500);
        EXPECT_EQ(summary.pendingCount(), 1);
        QHash<QString, int> daysOverdue;
        for (const FeeAssignmentWithDetails &line : runTask(c.future(families::familyAssignmentsProvider(family))))
            daysOverdue.insert(line.feeName().section(QStringLiteral(" — "), 0, 0), line.daysOverdue());
        // The fallback of -1 makes a missing line fail. With the usual default of 0, a Trip that
        // was not there at all would pass as not overdue.
        EXPECT_EQ(daysOverdue.value(QString::fromUtf8(row.trip), -1), 0) << "the family page";
        // Here the default of 0 already fails the check when the line is missing, so no fallback
        // is needed.
        EXPECT_GT(daysOverdue.value("Tuition"), 0) << "the family page";
    }
}

// An elder or middle child enrolled late in a class with a tuition of its
// own, its siblings billed by the all-classes tuition: the family's month
// comes to what one run billing them all comes to (the next month's).
TEST(GenerateInvoices, ASiblingBilledLateUnderItsClasssTuitionCostsWhatOneRunWould)
{
    // The birth dates settle who is elder; the flag decides which of the two tuitions bills the
    // child.
    struct Child {
        const char *name;
        const char *born;
        bool ownClass; // in the class with a tuition of its own
    };
    struct Row {
        const char *what;
        QList<Child> first; // billed by the month's first run
        Child late;
        double total;
    };
    // Both tuitions cost 1000 and the rules take 10 % off for the second sibling and 20 % for the
    // third. Two children come to 1000 + 900 = 1900 and three to 1000 + 900 + 800 = 2700. With
    // equal prices the total does not depend on which child has which rank.
    const Row rows[] = {
        {"an elder sibling", {{"Ben", "2021-01-01", false}}, {"Ada", "2019-01-01", true}, 1900},
        {"a middle sibling",
         {{"Ada", "2018-01-01", false}, {"Cy", "2022-01-01", false}},
         {"Ben", "2020-01-01", true},
         2700},
    };
    const QDate lastMonth = firstOfMonth(QDate::currentDate()).addMonths(-1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        GenerateRun run;
        const QString schoolId = run.school.schoolId;
        // A second class beside the school's own, so that siblings can fall under different
        // tuitions.
        const QString sunflowers =
            serviceInsert("classes", {{"school_id", schoolId}, {"name", "Sunflowers"}}).value("id").toString();
        serviceInsertMany("sibling_discount_rules",
                          QJsonArray{QJsonObject{{"school_id", schoolId}, {"sibling_rank", 2}, {"discount_pct", 10}},
                                     QJsonObject{{"school_id", schoolId}, {"sibling_rank", 3}, {"discount_pct", 20}}});
        // The last two arguments make the template active and let it give the sibling discount;
        // the class's template below sets the discount too, so neither tuition is exempt.
        addTemplate(schoolId, "Tuition", 1000, "tuition", true, true);
        serviceInsert("fee_templates",
                      {{"school_id", schoolId},
                       {"class_id", sunflowers},
                       {"name", "Sunflowers Tuition"},
                       {"base_amount", 1000},
                       {"category", "tuition"},
                       {"apply_sibling_discount", true}});
        const QString family = addFamily(schoolId, "The Bothas");
        QStringList children;
        // Stores the child and keeps its id, because monthTotal() needs the ids of the whole
        // family, including the one enrolled later.
        const auto enrol = [&](const Child &child) {
            children << addChild(schoolId, child.ownClass ? sunflowers : run.school.classId, family, child.name,
                                 child.born);
        };
        for (const Child &child : row.first)
            enrol(child);
        run.open();
        // With both ticked, the class's own tuition bills its children and the other one the rest,
        // so a child gets one tuition line.
        EXPECT_EQ(run.selected().size(), 2); // both tuitions
        run.screen()->setBillingPeriod(lastMonth);
        run.generate();
        // Enrolled after last month's first run, so the family's month is billed in two parts.
        enrol(row.late);
        run.generate();
        // The current month serves as the yardstick: the whole family is enrolled by now and is
        // billed in a single run.
        run.screen()->setBillingPeriod(lastMonth.addMonths(1));
        run.generate();
        EXPECT_DOUBLE_EQ(monthTotal(schoolId, lastMonth.addMonths(1), children), row.total) << "one run";
        // Compares the family's total and not the single lines, so it says nothing about which
        // child carries the discount.
        EXPECT_DOUBLE_EQ(monthTotal(schoolId, lastMonth, children), row.total) << "billed late";
    }
}

// The button that leads to the invoices shows only with a result, so a successful run has to come
// first.
TEST(GenerateInvoices, ViewInvoicesReplacesTheScreen)
{
    GenerateRun run;
    addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
    run.open();
    run.generate();
    run.f.click("generateViewInvoices");
    ASSERT_TRUE(run.f.waitFor("/billing/invoices"));
    // Gone, not covered: going back does not return to it.
    EXPECT_TRUE(waitUntil([&] { return run.screen() == nullptr; }));
}

// Reached through the hubs, the invoice list put in the screen's place leads
// back to the billing hub, and the hub to the admin hub with the menu.
TEST(GenerateInvoices, ViewInvoicesLeadsBackToTheBillingHubAndTheMenu)
{
    GenerateRun run;
    addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
    // Switches the billing module on for the school. This is stored before open(true), which goes
    // by way of the hub's billing tile instead of pushing the route.
    serviceRequest("PATCH", "/rest/v1/schools?id=eq." + run.school.schoolId,
                   QByteArray(R"({"settings":{"modules":{"billing":true}}})"), {{"Content-Type", "application/json"}});
    run.open(true);
    run.generate();
    run.f.click("generateViewInvoices");
    ASSERT_TRUE(run.f.waitFor("/billing/invoices"));
    // The way back is checked one step at a time, waiting for each route, since the next back
    // button belongs to the screen that route opens.
    run.f.click("invoicesBack");
    ASSERT_TRUE(run.f.waitFor("/billing"));
    run.f.click("billingHubBack");
    ASSERT_TRUE(run.f.waitFor("/admin"));
    // The menu is either a rail or a bottom bar, so one of them being visible is enough.
    EXPECT_TRUE(run.f.get("shellRail")->isVisible() || run.f.get("shellBottomBar")->isVisible());
}

// Covers the two ways out of the dialog: its cancel button, and closing it without pressing a
// button.
TEST(GenerateInvoices, AnsweringNoSendsNothing)
{
    struct Row {
        const char *what;
        bool dismiss;
    };
    for (const Row &row : {Row{"cancelled", false}, Row{"dismissed", true}}) {
        SCOPED_TRACE(row.what);
        GenerateRun run;
        addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
        addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
        run.open();
        // Taken after open(), so the requests that loaded the screen are not held against the
        // answer.
        const int before = *run.counting.requests;
        if (row.dismiss) {
            run.f.click("generateButton");
            ASSERT_TRUE(waitUntil([&] { return run.f.app->host()->topModal() != nullptr; }));
            EXPECT_EQ(run.f.shown("dialogTitle"), "Generate Invoices");
            run.f.app->host()->topModal()->dismiss();
        } else {
            run.confirmWith("confirmCancel");
        }
        // The answer has been dealt with only when the dialog is gone, and the events run after it
        // give a request the chance to be sent. Comparing the count sooner could miss one.
        ASSERT_TRUE(waitUntil([&] { return run.f.app->host()->topModal() == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(*run.counting.requests, before);
        EXPECT_FALSE(run.screen()->isGenerating());
        // No result at all, which is different from a result of 0 such as a run with nothing left
        // to bill gives.
        EXPECT_FALSE(run.screen()->resultCount().has_value());
        EXPECT_TRUE(run.lines().isEmpty());
    }
}

TEST(GenerateInvoices, ConfirmationNamesTheCountAndMonthInAfrikaans)
{
    GenerateRun run(QStringLiteral("admin"), QStringLiteral("af"));
    // A single template, so the question uses the singular "fooi-tipe".
    addTemplate(run.school.schoolId, "Skoolgeld", 1500, "tuition");
    run.open();
    run.f.click("generateButton");
    ASSERT_TRUE(waitUntil([&] { return run.f.find("confirmAccept") != nullptr; }));
    const QString month = monthText(QDate::currentDate());
    EXPECT_EQ(run.f.get<QPushButton>("confirmAccept")->text(), "Genereer");
    EXPECT_EQ(run.f.get<QPushButton>("confirmCancel")->text(), "Kanselleer");
    const QString expected = "Genereer 1 fooi-tipe vir " + month +
        "?\n\n'n Faktuur sal vir elke aktiewe ingeskrewe kind geskep word.";
    // The question is looked for by its text among the dialog's labels, so the check does not
    // depend on where in the dialog it stands.
    bool found = false;
    for (QLabel *label : run.f.app->host()->topModal()->findChildren<QLabel *>())
        found = found || label->text() == expected;
    EXPECT_TRUE(found) << expected.toStdString();
    // Closes the dialog again without starting a run.
    run.f.click("confirmCancel");
}

TEST(GenerateInvoices, FailureShowsTheErrorAndKeepsTheLastCount)
{
    // A headmaster may read the templates but not write fees.
    {
        // In a block of its own, so that this app is gone before the second one is started.
        GenerateRun run(QStringLiteral("headmaster"));
        addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
        addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
        run.open();
        run.generate();
        // generate() returns once the run has ended, failed or not, so the failure has to be read
        // from the message.
        EXPECT_TRUE(run.f.waitForMessage("Error: "));
        EXPECT_FALSE(run.screen()->resultCount().has_value());
        // There is no result to put in its place, so the preview stays, and the button can be
        // pressed for another try.
        EXPECT_TRUE(run.shown("generatePreview"));
        EXPECT_TRUE(run.button()->isEnabled());
        EXPECT_TRUE(run.lines().isEmpty());
    }
    // A failure after a success keeps the count of the success.
    GenerateRun run;
    addChild(run.school.schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    addTemplate(run.school.schoolId, "Tuition", 1500, "tuition");
    const QString art = addTemplate(run.school.schoolId, "Art", 200, "extra");
    run.open();
    run.generate();
    // The success that must survive: one child, one template, one invoice.
    ASSERT_EQ(run.screen()->resultCount(), std::optional<int>(1));
    // The hook is asked about each request: a response it returns is used as the answer, and
    // nullopt lets the request go on as usual. Only the writing of invoice lines fails, so the run
    // gets as far as that step. It is set after the first run, which has to succeed.
    run.counting.transport->answer =
        [](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        if (RewritingTransport::isTable(request, "POST", "fee_assignments"))
            return RewritingTransport::jsonResponse(500, R"({"message":"lines refused"})");
        return std::nullopt;
    };
    // Gives the second run something to write. Mia's tuition is billed already, so without Art
    // there would be no new line to refuse.
    run.tick(art);
    run.generate();
    EXPECT_TRUE(run.f.waitForMessage("Error: "));
    EXPECT_EQ(run.screen()->resultCount(), std::optional<int>(1));
    // The banner still speaks of the first run alone and does not mention Art, which was part of
    // the failed one.
    EXPECT_EQ(run.banner("generateResult"), "Done! 1 invoice generated successfully.\nTuition: 1 new invoice");
    // The refused line was not stored either; the tuition of the first run is the one line there
    // is.
    EXPECT_EQ(run.lines().size(), 1);
}

// The result says which children a tuition template did not bill and why:
// a second all-classes tuition meets children billed already, and a class
// whose own tuition is left unticked leaves its children out.
TEST(GenerateInvoices, TheResultNamesChildrenSkippedAndLeftWithoutTuition)
{
    // Two children in two classes: Mia's has no tuition of its own, while Ben's does. That gives
    // each of the two reasons exactly one child.
    GenerateRun run;
    const QString schoolId = run.school.schoolId;
    const QString toddlers = createClass(schoolId);
    addChild(schoolId, run.school.classId, std::nullopt, "Mia", "2021-02-02");
    addChild(schoolId, toddlers, std::nullopt, "Ben", "2023-02-02");
    addTemplate(schoolId, "Tuition", 1500, "tuition");
    addTemplate(schoolId, "Second tuition", 1000, "tuition");
    const QString own = serviceInsert("fee_templates",
                                      {{"school_id", schoolId},
                                       {"class_id", toddlers},
                                       {"name", "Toddler tuition"},
                                       {"base_amount", 900},
                                       {"category", "tuition"}})
                            .value("id")
                            .toString();
    run.open();
    // The class's tuition is ticked by default like the others, so this click takes it out and
    // leaves the two all-classes templates.
    run.tick(own);
    ASSERT_FALSE(run.selected().contains(own));
    run.generate();

    // Of the two templates and two children one line comes out, Mia's for the first tuition.
    ASSERT_EQ(run.screen()->resultCount(), std::optional<int>(1));
    const QString month = monthText(QDate::currentDate());
    // The second tuition finds Mia billed and adds nothing, so a child gets one tuition a month.
    // Ben is not handed to the all-classes tuition even though his own is unticked; he is named at
    // the end instead.
    EXPECT_EQ(run.banner("generateResult"),
              "Done! 1 invoice generated successfully.\nTuition: 1 new invoice\nSecond tuition: 1 child already "
              "billed tuition by another template\nNot billed tuition for " +
                  month + ", because their class's own tuition template was not chosen: Ben Test.");
    // Confirms from the stored rows that Ben was left without a line and Mia did not get two.
    EXPECT_EQ(run.lines().size(), 1);
}
