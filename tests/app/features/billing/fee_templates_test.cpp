// Fee templates: reading amounts, the one-tuition-template rule, and the
// list and sheet against the stand-in (create, refuse, delete).
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/fee_template_rules.h"
#include "app/features/billing/fee_template_sheet.h"
#include "app/features/billing/fee_template_tile.h"
#include "app/features/billing/fee_templates_screen.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/app/support/app_screen_fixture.h"

#include <QJsonArray>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The id doubles as the name, so one short string identifies a template in the rule rows. An empty
// classId stands for all classes. Nothing is stored; the object exists in memory alone.
FeeTemplate feeTemplate(const QString &id, std::optional<QString> classId, FeeCategory category, bool active)
{
    FeeTemplate::Fields f;
    f.id = id;
    f.classId = std::move(classId);
    f.name = id;
    f.category = category;
    f.isActive = active;
    return FeeTemplate(f);
}

// The school is a member initialiser, so it exists before the test body runs. That lets a test add
// templates for it first and call open() afterwards, and the first load then already holds them.
struct TemplatesFixture : AppScreenFixture {
    StaffSchool school = freshStaffSchool(QStringLiteral("super_admin"));

    // Signs in, waits for the home page, then pushes the templates route. The last wait asks for
    // the screen, a value and no load in progress, because a provider can hold an older value
    // while it reloads. A timeout here fails the test without stopping it.
    void open()
    {
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        waitFor(QStringLiteral("/home"));
        router->push(QStringLiteral("/billing/templates"));
        EXPECT_TRUE(waitUntil([&] {
            const auto v = scope.container().read(feeTemplatesProvider);
            return find<FeeTemplatesScreen>("feeTemplatesScreen") && v.hasValue() && !v.isLoading();
        }));
    }
    FeeTemplateSheet *sheet() const { return find<FeeTemplateSheet>("feeTemplateSheet"); }
    // The ASSERT leaves this helper but not the calling test, so after a failure the caller runs
    // on and its next lookup in the sheet fails too.
    void openNew()
    {
        click("feeTemplatesAdd");
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    }
    // Inserts the row directly, past the sheet and its tuition rule, and returns the id the
    // backend gave it. The default classId is a JSON null, which means all classes.
    QString addTemplate(const QString &name, double amount, const QString &category,
                        const QJsonValue &classId = QJsonValue::Null, bool active = true)
    {
        return serviceInsert("fee_templates",
                             {{"school_id", school.schoolId},
                              {"class_id", classId},
                              {"name", name},
                              {"base_amount", amount},
                              {"category", category},
                              {"is_active", active}})
            .value("id")
            .toString();
    }
    // Reads the backend and not the provider, so checks made with it prove what was saved and not
    // what the screen holds. The filter keeps other schools' rows out of the counts.
    QJsonArray stored() const { return serviceSelect("fee_templates?school_id=eq." + school.schoolId); }
    // A sheet that is hidden but not yet destroyed counts as closed, so waiting on this does not
    // depend on when the widget is deleted.
    bool sheetClosed() const { return sheet() == nullptr || !sheet()->isVisible(); }
};

} // namespace

TEST(FeeTemplateRules, AmountsReadWithACommaAndOnlyFiniteNumbers)
{
    struct Row {
        QString text;
        std::optional<double> value;
    };
    // The comma is taken as the decimal mark: "1234,5" gives 1234.5, while "1.234,50" would end up
    // with two marks and gives nothing. The words "nan" and "inf" need their own refusal because
    // Qt's number parsing accepts them. A negative amount passes here, so refusing -50 is left to
    // the backend.
    for (const Row &row : {Row{"1234,5", 1234.5}, Row{"150.00", 150.0}, Row{"-50", -50.0}, Row{"abc", std::nullopt},
                           Row{"1.234,50", std::nullopt}, Row{"nan", std::nullopt}, Row{"inf", std::nullopt},
                           Row{"-inf", std::nullopt}, Row{"", std::nullopt}})
        EXPECT_EQ(parseFeeAmount(row.text), row.value) << row.text.toStdString();
}

TEST(FeeTemplateRules, OneActiveTuitionTemplatePerClassScope)
{
    // Between them the entries cover an active tuition template for all classes, a class with an
    // active and an inactive one, a class with an inactive one alone, and a class with an active
    // extra.
    const QList<FeeTemplate> list = {
        feeTemplate("allTuition", std::nullopt, FeeCategory::tuition, true),
        feeTemplate("aTuition", "A", FeeCategory::tuition, true),
        feeTemplate("bOldTuition", "B", FeeCategory::tuition, false),
        feeTemplate("aOldTuition", "A", FeeCategory::tuition, false),
        feeTemplate("cExtra", "C", FeeCategory::extra, true),
    };
    // editing is the id of the template open in the sheet, and is empty for a new one. Without it,
    // saving an existing tuition template unchanged would collide with itself.
    struct Row {
        const char *what;
        QList<FeeTemplate> list;
        std::optional<QString> classId;
        std::optional<QString> editing;
        bool taken;
    };
    // Scopes are compared for equality, not overlap: "D" is free although a template for all
    // classes exists. Editing "aTuition" skips the one active match in "A", so the scope is free;
    // editing "aOldTuition" skips only that inactive one, "aTuition" still matches, and the scope
    // is taken. An empty list blocks nothing.
    const Row rows[] = {
        {"new for all classes", list, std::nullopt, std::nullopt, true},
        {"new for one free class", list, "D", std::nullopt, false},
        {"new for a taken class", list, "A", std::nullopt, true},
        {"the template itself, unchanged", list, "A", "aTuition", false},
        {"an inactive one beside an active one", list, "A", "aOldTuition", true},
        {"only an inactive one in the class", list, "B", std::nullopt, false},
        {"only an extra in the class", list, "C", std::nullopt, false},
        {"the list not loaded", {}, std::nullopt, std::nullopt, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(tuitionScopeTaken(row.list, row.classId, row.editing), row.taken) << row.what;
}

TEST(FeeTemplates, CreateValidatesAndShowsTheStoredAmount)
{
    TemplatesFixture f;
    f.open();
    EXPECT_TRUE(waitUntil([&] { return f.get("feeTemplatesEmpty")->isVisible(); }));
    f.openNew();
    // Blanks alone count as empty in both fields, and one submit reports both errors together
    // rather than stopping at the first.
    f.type("feeName", "   ");
    f.type("feeAmount", "   ");
    f.click("feeSubmit");
    EXPECT_EQ(f.get<QLabel>("feeNameFieldError")->text(), "Required");
    EXPECT_EQ(f.get<QLabel>("feeAmountFieldError")->text(), "Required");
    // Each text is submitted by itself, so the message has to come from that text. These are the
    // same unreadable forms that parseFeeAmount turns into an empty result.
    for (const char *bad : {"abc", "1.234,50", "nan", "inf"}) {
        f.type("feeAmount", bad);
        f.click("feeSubmit");
        EXPECT_EQ(f.get<QLabel>("feeAmountFieldError")->text(), "Enter a valid amount") << bad;
    }
    // Five submits have been refused by now, and an empty table shows that none of them got as far
    // as an insert.
    EXPECT_TRUE(f.stored().isEmpty());

    // The spaces around the name must be gone in the stored row. Category and class are left
    // untouched, so the checks below also fix the sheet's defaults: tuition, for all classes.
    f.type("feeName", " Monthly Tuition ");
    f.type("feeAmount", "1234,5");
    f.click("feeSubmit");
    ASSERT_TRUE(waitUntil([&] { return f.sheetClosed(); }));
    const QJsonArray rows = f.stored();
    // This has to be an ASSERT, since the lines below index the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["name"].toString(), "Monthly Tuition");
    EXPECT_DOUBLE_EQ(rows[0]["base_amount"].toDouble(), 1234.5);
    EXPECT_EQ(rows[0]["category"].toString(), "tuition");
    EXPECT_TRUE(rows[0]["class_id"].isNull());
    const QString id = rows[0]["id"].toString();
    // The tile is found by the stored id, which the test learns from the backend, so its
    // appearance shows that the list took in the new row after the save.
    ASSERT_TRUE(waitUntil([&] { return f.find<FeeTemplateTile>("feeTile_" + id) != nullptr; }));
    auto *tile = f.get<FeeTemplateTile>("feeTile_" + id);
    // The thousands are parted by a no-break space (U+00A0), so a plain space in the expected text
    // would not match. 1234.5 is also padded to two decimals.
    EXPECT_EQ(tile->findChild<QLabel *>("feeTileAmount")->text(), "R1" + QString(QChar(0x00A0)) + "234,50");
    EXPECT_EQ(tile->findChild<QLabel *>("feeTileClass")->text(), "All classes");
    EXPECT_EQ(f.get<QLabel>("feeActiveHeader")->text(), "ACTIVE (1)");
}

TEST(FeeTemplates, TuitionRuleNegativeAmountAndExtras)
{
    TemplatesFixture f;
    // Added before open(), so the template is in the loaded list when the sheet checks the rule.
    f.addTemplate("Tuition", 1500, "tuition");
    f.open();

    // A second tuition template for all classes is refused; the sheet stays.
    f.openNew();
    // The new sheet starts on tuition for all classes, which is the scope the stored template
    // already holds. No selector has to be touched to provoke the refusal.
    f.type("feeName", "Second Tuition");
    f.type("feeAmount", "100");
    f.click("feeSubmit");
    EXPECT_TRUE(
        f.waitForMessage("A tuition template already exists for \"All classes\". Edit the existing one instead."));
    EXPECT_FALSE(f.sheetClosed());

    // The stand-in refuses a negative amount: the sheet shows the error and keeps its values.
    f.click("feeCategory_extra");
    // The category was switched to extra first. As tuition, this submit would be stopped by the
    // scope rule and -50 would never reach the backend.
    f.type("feeAmount", "-50");
    f.click("feeSubmit");
    EXPECT_TRUE(f.waitForMessage("Error: "));
    EXPECT_FALSE(f.sheetClosed());
    // The sheet has to leave its saving state after a failure, because the same sheet is submitted
    // again below.
    EXPECT_FALSE(f.sheet()->isSaving());
    EXPECT_EQ(f.get<QLineEdit>("feeAmount")->text(), "-50");

    // An extra for all classes is never held back by the rule.
    f.type("feeAmount", "75");
    // The sheet still holds the name and the extra category from the earlier attempts, so only the
    // amount differs from the refused submit.
    f.click("feeSubmit");
    ASSERT_TRUE(waitUntil([&] { return f.sheetClosed(); }));
    EXPECT_EQ(f.stored().size(), 2);
}

TEST(FeeTemplates, DeleteAsksWithTheStoredName)
{
    TemplatesFixture f;
    const QString id = f.addTemplate("Art Class", 200, "extra");
    f.open();
    struct Row {
        const char *what;
        std::function<void()> answer;
        bool deleted;
    };
    // The order matters: all three rounds share one template, so the answer that deletes it must
    // come last. The lambdas look up the dialog when they are called, since it does not exist yet
    // here.
    const Row rows[] = {
        {"cancelled", [&] { f.click("confirmCancel"); }, false},
        {"dismissed", [&] { f.app->host()->topModal()->dismiss(); }, false},
        {"confirmed", [&] { f.click("confirmAccept"); }, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(waitUntil([&] { return f.find<FeeTemplateTile>("feeTile_" + id) != nullptr; }));
        f.click("feeTile_" + id);
        ASSERT_TRUE(waitUntil([&] { return f.sheet() != nullptr && f.sheet()->isVisible(); }));
        // The unsaved name makes the two sources differ: a dialog that took its text from the
        // field would ask about "Renamed" instead of "Art Class".
        f.type("feeName", "Renamed");
        f.click("feeDelete");
        ASSERT_TRUE(waitUntil([&] { return f.find<QLabel>("dialogMessage") != nullptr; }));
        EXPECT_EQ(f.get<QLabel>("dialogMessage")->text(),
                  "Delete \"Art Class\"?\n\nExisting invoices generated from this template will not be affected.");
        row.answer();
        if (row.deleted) {
            ASSERT_TRUE(waitUntil([&] { return f.sheetClosed(); }));
            EXPECT_TRUE(f.stored().isEmpty());
            EXPECT_TRUE(waitUntil([&] { return f.get("feeTemplatesEmpty")->isVisible(); }));
        } else {
            // The dialog lies above the sheet, so it must be gone before topModal() can mean the
            // sheet. Dismissing earlier could hit the dialog and leave the sheet open for the next
            // round.
            ASSERT_TRUE(waitUntil([&] { return f.find<QLabel>("dialogMessage") == nullptr; }));
            EXPECT_FALSE(f.sheetClosed());
            EXPECT_EQ(f.stored().size(), 1);
            f.app->host()->topModal()->dismiss(); // close the sheet unsaved
            ASSERT_TRUE(waitUntil([&] { return f.sheetClosed(); }));
        }
    }
}
