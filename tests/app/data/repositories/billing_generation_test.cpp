// Monthly invoice generation against the stand-in: the rows it writes. Runs
// of a month named by its date bill on its first day, so that a line billed
// late is due on the date the run asks, whatever today is.
#include "app/features/billing/billing_providers.h"
#include "platform/core/errors.h"
#include "tests/app/support/rewriting_transport.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Input for one child. BillingSchool::add turns each spec into a stored child and keeps its id
// under label, which is also the name given to addChild, so labels must differ within a school.
// Specs naming the same family join one family, even when added in separate calls. The strings are
// plain literals so that whole tables can be written as aggregates, and an absent value is "" and
// not null, because the helpers read the first character.
struct ChildSpec {
    const char *label;
    const char *family; // "" : none
    const char *klass; // "X", "Y" or "Z" (Z has no active children)
    // An ISO date, yyyy-MM-dd. Sibling positions follow from its order within the family, not from
    // the order in which the specs are listed.
    const char *born;
    bool active = true;
};

// Input for one fee template. The label is both the stored name and the key in
// BillingSchool::templates, which the expected lines refer to.
struct TemplateSpec {
    const char *label;
    double base;
    const char *klass; // "" : every class
    // Whether sibling discounts apply at all. With false, all siblings are billed the full base
    // whatever rules the school has, as the Outing lines of the first test show.
    bool discounted;
    // Tuition by default, and the category changes the outcome: a child gets one tuition a month,
    // and a class's own tuition shuts out the all-classes one, while extra and onceOff fees are
    // billed beside it.
    FeeCategory category = FeeCategory::tuition;
};

// One expected fee line. The first two fields make the key "Tuition/a2" under which
// BillingSchool::lines() files the stored row; the last two are compared with it. A base of 2000
// with a discountPct of 10 gives a finalAmount of 1800.
struct Line {
    const char *templateLabel;
    const char *child;
    double discountPct;
    double finalAmount;
};

// One row of the first test's table: the school to set up, then the full set of lines that a
// single run must write for it. The count of lines is also the number of created lines expected
// from the run.
struct Scenario {
    const char *what;
    std::vector<ChildSpec> children;
    std::vector<BillingRepository::RankDiscount> rules;
    std::vector<TemplateSpec> templates;
    std::vector<Line> lines;
};

// One school with classes X, Y and Z, its children and templates, and a super
// administrator signed in.
struct BillingSchool {
    // Declared first because the constructor body takes the school id, the class X and the staff
    // member from it.
    StaffSchool school;
    QMap<QString, QString> classes; // label -> id
    // Also searched backwards, from id to label, when lines() names the child of a stored row.
    QMap<QString, QString> children; // label -> id
    QMap<QString, QString> families; // label -> id
    // A std::map and not a QMap like the others, so that lines() can walk it with a structured
    // binding over label and template, and a template can be stored without a default-constructed
    // value.
    std::map<QString, FeeTemplate> templates;
    AppTestScope scope;
    // Read from the container of scope and declared after it, so it is released before the scope
    // goes.
    std::shared_ptr<BillingRepository> repo;

    // Class X is the one that freshStaffSchool already made; Y and Z are created here. Each
    // BillingSchool has a school of its own, which is what lets fees() and lines() filter by
    // school id and count rows exactly.
    BillingSchool() : school(freshStaffSchool(QStringLiteral("super_admin")))
    {
        classes.insert(QStringLiteral("X"), school.classId);
        classes.insert(QStringLiteral("Y"), createClass(school.schoolId));
        classes.insert(QStringLiteral("Z"), createClass(school.schoolId));
        // Signing in comes before the repository is read and used: the runs act as this staff
        // member, whose id the fee rows must carry in created_by.
        signIn(scope, school.staff);
        repo = scope.container().read(billingRepositoryProvider);
    }

    // Can be called again between two runs to enrol more children. Families are looked up by label
    // first, so a later {"x3", "F", ...} becomes a sibling of the x1 and x2 added before and does
    // not start a second family F.
    void add(const std::vector<ChildSpec> &specs)
    {
        for (const ChildSpec &c : specs) {
            std::optional<QString> family;
            if (*c.family) {
                // The stored family gets a unique name, while the map keeps the plain label, so
                // the tests can go on saying "F".
                if (!families.contains(c.family))
                    families.insert(c.family, addFamily(school.schoolId, uniqueName(c.family)));
                family = families.value(c.family);
            }
            // Map insertion replaces an earlier id under the same label, after which the first
            // child's rows could no longer be named. The class label must be X, Y or Z.
            children.insert(c.label,
                            addChild(school.schoolId, classes.value(c.klass), family, c.label, c.born, c.active));
        }
    }

    // Stores the template through the repository and remembers it under its label. An empty class
    // label leaves classId unset, which makes the template apply to every class. All templates are
    // created as recurring, including those of the onceOff category.
    FeeTemplate addTemplate(const TemplateSpec &t)
    {
        std::optional<QString> classId;
        if (*t.klass)
            classId = classes.value(t.klass);
        FeeTemplate created = runTask(repo->createFeeTemplate(school.schoolId, classId, t.label, t.base,
                                                              FeeType::recurring, t.category, t.discounted));
        // The template is kept as the repository returned it, with its id, since lines() later
        // matches the template_id of fee rows against that id.
        templates.insert_or_assign(QString::fromUtf8(t.label), created);
        return created;
    }

    // Gives the templates in the order of the specs, which matters because a run reports its
    // results in the order of the templates it was given. A label that was never added makes at()
    // throw.
    QList<FeeTemplate> templateList(const std::vector<TemplateSpec> &specs) const
    {
        QList<FeeTemplate> list;
        for (const TemplateSpec &t : specs)
            list.append(templates.at(QString::fromUtf8(t.label)));
        return list;
    }

    // Must come before the run whose lines should carry the discounts, because a run reads the
    // rules from the backend and is not handed them.
    void setRules(const std::vector<BillingRepository::RankDiscount> &rules) const
    {
        runTask(repo->upsertSiblingDiscountRules(QList<BillingRepository::RankDiscount>(rules.begin(), rules.end()),
                                                 school.schoolId));
    }

    // Reads the fee rows of this school directly, not through the repository under test. No order
    // is requested, so callers match rows by id or sort them before comparing.
    QJsonArray fees() const { return serviceSelect(QStringLiteral("fees?school_id=eq.") + school.schoolId); }

    // The first day of a billed month ("yyyy-MM-dd") -> what its lines bill.
    QMap<QString, double> monthTotals() const
    {
        // A line row knows its fee and not its month, so the sum takes two steps: fee id to month
        // first, then lines grouped through that map. December lines of 1000, 900 and 800 end up
        // as 2700 under "2026-12-01", whichever fees of the month they sit under.
        QMap<QString, QString> monthOfFee;
        for (const QJsonValue &fee : fees())
            monthOfFee.insert(fee[QStringLiteral("id")].toString(),
                              fee[QStringLiteral("billing_period_start")].toString());
        QMap<QString, double> totals;
        for (const QJsonValue &line : serviceSelect(
                 QStringLiteral("fee_assignments?fee_id=in.(%1)").arg(QStringList(monthOfFee.keys()).join(u','))))
            totals[monthOfFee.value(line[QStringLiteral("fee_id")].toString())] +=
                line[QStringLiteral("final_amount")].toDouble();
        return totals;
    }

    // "template label/child label" -> line row.
    QMap<QString, QJsonObject> lines() const
    {
        // Two fees of one template, such as a month's first fee and a later-dated one, both map to
        // the same label. The keys of lines() therefore do not show which fee a line is under;
        // tests that care read fee_id from the row.
        QMap<QString, QString> templateOfFee;
        QStringList feeIds;
        for (const QJsonValue &fee : fees()) {
            const QString templateId = fee[QStringLiteral("template_id")].toString();
            for (const auto &[label, feeTemplate] : templates)
                if (feeTemplate.id() == templateId)
                    templateOfFee.insert(fee[QStringLiteral("id")].toString(), label);
            feeIds << fee[QStringLiteral("id")].toString();
        }
        QMap<QString, QJsonObject> out;
        // With no fees there is nothing to ask for, and the id list in the filter below would be
        // empty.
        if (feeIds.isEmpty())
            return out;
        for (const QJsonValue &row :
             serviceSelect(QStringLiteral("fee_assignments?fee_id=in.(%1)").arg(feeIds.join(u',')))) {
            const QString childId = row[QStringLiteral("child_id")].toString();
            // The key holds neither fee nor month, so a second line for the same template and
            // child replaces the first in the map. Tests therefore compare lines() before they
            // bill another month, or count the rows directly when a duplicate is what they look
            // for.
            out.insert(templateOfFee.value(row[QStringLiteral("fee_id")].toString()) + u'/' + children.key(childId),
                       row.toObject());
        }
        return out;
    }
};

// The school's lines are exactly these, with these discounts and totals.
void expectLines(const BillingSchool &b, const std::vector<Line> &lines)
{
    // Read once, so that all the checks below look at the same state.
    const QMap<QString, QJsonObject> written = b.lines();
    // The size check finds lines that should not exist, and the loop finds those that are missing
    // or wrong. Neither is enough alone. On failure the keys are printed, which shows the surplus
    // line.
    EXPECT_EQ(written.size(), qsizetype(lines.size())) << QStringList(written.keys()).join(u' ').toStdString();
    for (const Line &expected : lines) {
        const QString key = QString::fromUtf8(expected.templateLabel) + u'/' + expected.child;
        // A failed ASSERT returns from this helper only, so the calling test goes on with the
        // steps after it.
        ASSERT_TRUE(written.contains(key)) << key.toStdString();
        EXPECT_DOUBLE_EQ(written.value(key)[QStringLiteral("discount_pct")].toDouble(), expected.discountPct)
            << key.toStdString();
        // Amounts get a tolerance well below a cent because they are results of arithmetic, while
        // the percentage is a stored rule value and is compared as an exact double.
        EXPECT_NEAR(written.value(key)[QStringLiteral("final_amount")].toDouble(), expected.finalAmount, 0.001)
            << key.toStdString();
    }
}

// Pairs of sibling position and percentage. Positions past the last rule take the last rule's
// rate: in the first test the fourth child a4 gets 20 percent like the third.
const std::vector<BillingRepository::RankDiscount> kLadder{{1, 0.0}, {2, 10.0}, {3, 20.0}};

// The school's session again, with the backend out of reach for the given
// (method, table) requests.
AppTestScope::Options unavailable(const BillingSchool &b, std::vector<std::pair<QByteArray, QString>> requests)
{
    auto transport = std::make_shared<RewritingTransport>();
    // The request list is moved into the lambda, because the lambda lives on in the transport
    // after this function has returned.
    transport->answer =
        [requests = std::move(requests)](
            const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
        for (const auto &[method, table] : requests)
            if (RewritingTransport::isTable(request, method, table))
                return RewritingTransport::jsonResponse(503, R"({"message":"unavailable"})");
        // Requests that are not listed get no answer here and go on to the backend, so a run can
        // fail at one chosen step with the rest working.
        return std::nullopt;
    };
    // The options serve a second scope. The scope of b keeps its own transport, so its repository
    // still works normally while the other one is cut off.
    AppTestScope::Options options = b.scope.restartOptions();
    options.transport = transport;
    return options;
}

// A run for December 2026 in the school's session again, its requests sent
// through transport.
BillingRepository::GenerationResult runDecemberThrough(const BillingSchool &b,
                                                       std::shared_ptr<RewritingTransport> transport, QDate dueDate,
                                                       const QList<FeeTemplate> &templates)
{
    // The run gets a scope of its own that lasts for this call only. runTask returns once the run
    // is over, so the result is complete before the scope is destroyed, and lambdas in the
    // transport may refer to the caller's locals.
    AppTestScope::Options options = b.scope.restartOptions();
    options.transport = std::move(transport);
    AppTestScope scope(options);
    return runTask(
        scope.container()
            .read(billingRepositoryProvider)
            ->generateInvoices(QDate(2026, 12, 1), dueDate, b.school.schoolId, templates, QDate(2026, 12, 1)));
}

} // namespace

// Each scenario runs once in a new school and compares all the lines written, so a child billed by
// mistake fails the test just as a wrong amount does.
TEST(BillingGeneration, SiblingPositionsDiscountsAndClassTemplates)
{
    // Family A has four active children, a1 to a4 by age. The child "gone" is older than all of
    // them but inactive: it gets no line and takes no position, otherwise a1 would be second and
    // billed 1800 and not 2000.
    const std::vector<ChildSpec> mixed{
        // Listed youngest first: positions come from the dates of birth.
        {"a4", "A", "X", "2024-01-10"}, {"a3", "A", "X", "2023-03-01"}, {"a2", "A", "Y", "2021-05-05"},
        {"a1", "A", "X", "2019-02-02"}, {"b1", "B", "X", "2020-06-06"}, {"n1", "", "X", "2018-01-01"},
        {"n2", "", "Y", "2022-01-01"},  {"n3", "", "X", "2023-01-01"},  {"gone", "A", "X", "2015-01-01", false},
    };
    // In the rounding scenario 15 percent of 1234.50 is 185.175, rounded to 185.18, and 1234.50
    // less 185.18 is 1049.32; rounding the total 1049.325 half up would give 1049.33. In the
    // scenario with a class's own tuition, a2 is second in family A although its elder sibling is
    // billed by another template, so 1500 less 10 percent gives 1350.
    const Scenario scenarios[] = {
        {"ladder of three ranks, families of one and four, children without a family",
         mixed,
         kLadder,
         {{"Tuition", 2000, "", true},
          {"Aftercare", 500, "Y", true, FeeCategory::extra},
          {"Outing", 300, "", false, FeeCategory::onceOff}},
         {{"Tuition", "a1", 0, 2000},
          {"Tuition", "a2", 10, 1800},
          {"Tuition", "a3", 20, 1600},
          {"Tuition", "a4", 20, 1600},
          {"Tuition", "b1", 0, 2000},
          {"Tuition", "n1", 0, 2000},
          {"Tuition", "n2", 0, 2000},
          {"Tuition", "n3", 0, 2000},
          // The eldest (class X) gets no line but still counts for position 2.
          {"Aftercare", "a2", 10, 450},
          {"Aftercare", "n2", 0, 500},
          {"Outing", "a1", 0, 300},
          {"Outing", "a2", 0, 300},
          {"Outing", "a3", 0, 300},
          {"Outing", "a4", 0, 300},
          {"Outing", "b1", 0, 300},
          {"Outing", "n1", 0, 300},
          {"Outing", "n2", 0, 300},
          {"Outing", "n3", 0, 300}}},
        {"only a second-rank rule",
         {{"s2", "S", "X", "2022-01-01"}, {"s1", "S", "X", "2020-01-01"}, {"t1", "T", "X", "2021-01-01"}},
         {{2, 10.0}},
         {{"Tuition", 1000, "", true}},
         {{"Tuition", "s1", 0, 1000}, {"Tuition", "s2", 10, 900}, {"Tuition", "t1", 0, 1000}}},
        {"the total is the base less the discount rounded to the cent (185.18)",
         {{"p1", "P", "X", "2019-01-01"}, {"p2", "P", "X", "2020-01-01"}},
         {{2, 15.0}},
         {{"Tuition", 1234.5, "", true}},
         {{"Tuition", "p1", 0, 1234.5}, {"Tuition", "p2", 15, 1049.32}}},
        {"a class's own tuition bills its children in place of the all-classes tuition; positions still count",
         {{"a1", "A", "X", "2019-02-02"},
          {"a2", "A", "Y", "2021-05-05"},
          {"b1", "B", "Y", "2020-06-06"},
          {"n1", "", "X", "2022-01-01"}},
         kLadder,
         {{"Tuition", 2000, "", true},
          {"Toddler tuition", 1500, "Y", true},
          {"Outing", 300, "", false, FeeCategory::extra}},
         {{"Tuition", "a1", 0, 2000},
          {"Tuition", "n1", 0, 2000},
          {"Toddler tuition", "a2", 10, 1350},
          {"Toddler tuition", "b1", 0, 1500},
          {"Outing", "a1", 0, 300},
          {"Outing", "a2", 0, 300},
          {"Outing", "b1", 0, 300},
          {"Outing", "n1", 0, 300}}},
        {"no rules: no discount even when the template asks for it",
         {{"q1", "Q", "X", "2019-01-01"}, {"q2", "Q", "X", "2020-01-01"}},
         {},
         {{"Tuition", 800, "", true}},
         {{"Tuition", "q1", 0, 800}, {"Tuition", "q2", 0, 800}}},
    };

    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        BillingSchool b;
        b.add(s.children);
        // Also called with an empty list in the last scenario, which leaves the school without
        // rules, so that a discounted template bills everyone in full.
        runTask(b.repo->upsertSiblingDiscountRules(
            QList<BillingRepository::RankDiscount>(s.rules.begin(), s.rules.end()), b.school.schoolId));
        for (const TemplateSpec &t : s.templates)
            b.addTemplate(t);

        // The first argument names the month by any of its days, here the 15th, and the last is
        // the day on which the run bills. Passing the first of the month as that day keeps the
        // outcome independent of the real date.
        const int count = runTask(b.repo->generateInvoices(QDate(2026, 3, 15), QDate(2026, 3, 7), b.school.schoolId,
                                                           b.templateList(s.templates), QDate(2026, 3, 1)))
                              .created;
        // The count is of lines, one for each child and template, and not of fee rows.
        EXPECT_EQ(count, int(s.lines.size()));
        const QMap<QString, QJsonObject> written = b.lines();
        EXPECT_EQ(written.size(), qsizetype(s.lines.size())) << QStringList(written.keys()).join(u' ').toStdString();
        for (const Line &expected : s.lines) {
            const QString key = QString::fromUtf8(expected.templateLabel) + u'/' + expected.child;
            ASSERT_TRUE(written.contains(key)) << key.toStdString();
            const QJsonObject row = written.value(key);
            // The expected base comes from the stored template, so the check is that the line
            // keeps the full amount before discount beside the reduced final amount.
            const double base = b.templates.at(QString::fromUtf8(expected.templateLabel)).baseAmount();
            EXPECT_DOUBLE_EQ(row[QStringLiteral("base_amount")].toDouble(), base) << key.toStdString();
            EXPECT_DOUBLE_EQ(row[QStringLiteral("discount_pct")].toDouble(), expected.discountPct) << key.toStdString();
            EXPECT_NEAR(row[QStringLiteral("final_amount")].toDouble(), expected.finalAmount, 0.001)
                << key.toStdString();
            EXPECT_EQ(row[QStringLiteral("status")].toString(), "pending") << key.toStdString();
        }
    }
}

// February of a leap year is used so that the end of the billing period, the 29th, has to come
// from the calendar. The first run names the month by its 15th and the second by its 1st, and both
// must arrive at the same month and the same fee rows.
TEST(BillingGeneration, FeeRowsCarryTheMonthAndTheRerunBillsUnderThem)
{
    BillingSchool b;
    b.add({{"c1", "F", "X", "2020-01-01"}});
    const FeeTemplate tuition = b.addTemplate({"Tuition", 1500, "", false});
    // Applies to class Z only, which has no children, so this template gives a fee row without
    // lines.
    const FeeTemplate empty = b.addTemplate({"Toddler extras", 100, "Z", false});

    const int first = runTask(b.repo->generateInvoices(QDate(2024, 2, 15), QDate(2024, 2, 7), b.school.schoolId,
                                                       {tuition, empty}, QDate(2024, 2, 1)))
                          .created;
    EXPECT_EQ(first, 1);
    QJsonArray fees = b.fees();
    // The loop below would pass on an empty array, so the size is asserted first.
    ASSERT_EQ(fees.size(), 2) << "a class without active children still gets its fee row";
    for (const QJsonValue &fee : fees) {
        EXPECT_TRUE(fee[QStringLiteral("name")].toString().endsWith(QStringLiteral(" — February 2024")));
        EXPECT_EQ(fee[QStringLiteral("billing_period_start")].toString(), "2024-02-01");
        EXPECT_EQ(fee[QStringLiteral("billing_period_end")].toString(), "2024-02-29");
        EXPECT_EQ(fee[QStringLiteral("due_date")].toString(), "2024-02-07");
        EXPECT_EQ(fee[QStringLiteral("created_by")].toString(), b.school.staff.id);
    }

    // A child added in between is billed by the second run, under the month's fee.
    b.add({{"late", "", "X", "2021-01-01"}});
    // One new line and still two fees: c1 is recognised as billed, and the fee rows of the first
    // run are found again and reused, including the one that has no lines.
    const int second = runTask(b.repo->generateInvoices(QDate(2024, 2, 1), QDate(2024, 2, 7), b.school.schoolId,
                                                        {tuition, empty}, QDate(2024, 2, 1)))
                           .created;
    EXPECT_EQ(second, 1);
    EXPECT_EQ(b.fees().size(), 2);
    EXPECT_EQ(b.lines().size(), 2);

    // The next month is billed afresh.
    EXPECT_EQ(runTask(b.repo->generateInvoices(QDate(2024, 3, 1), QDate(2024, 3, 7), b.school.schoolId, {tuition},
                                               QDate(2024, 3, 1)))
                  .created,
              2);
}

// A second run for a month already billed bills, under each template's fee,
// the active children it applies to that have no line yet, at their sibling
// positions as in a first run, and says what each template did.
TEST(BillingGeneration, ASecondRunBillsTheChildrenTheMonthHasNoLineFor)
{
    // What the second run must report for one template. Here alreadyBilled counts active children
    // with a live line: a withdrawn child is left out, and a child whose line was cancelled counts
    // under cancelled instead. The tuitionElsewhere figure is 0 in all these cases.
    struct Outcome {
        const char *templateLabel;
        int created;
        int alreadyBilled;
        int tuitionElsewhere;
        int cancelled = 0;
    };
    // The steps of a case run in a fixed order: first run, enrolment, withdrawal, cancellation,
    // second run. The defaults at the end let most cases omit the last two fields.
    struct Case {
        const char *what;
        std::vector<const char *> firstRun; // template labels
        std::vector<ChildSpec> enrolled; // between the runs
        const char *withdrawn; // between the runs, or ""
        std::vector<const char *> secondRun;
        int created;
        std::vector<Outcome> outcomes; // of the second run, in its order
        std::vector<Line> lines; // every line at the end
        // Children named by the run because the all-classes tuition passes them over and their
        // class's own tuition was not chosen.
        std::vector<const char *> without = {}; // left without tuition by the second run
        const char *cancelled = ""; // whose lines are cancelled between the runs, or ""
    };
    // Family F: x1 and x2 in class X; class Y has a tuition template of its own.
    const std::vector<ChildSpec> family{{"x1", "F", "X", "2019-01-01"}, {"x2", "F", "X", "2021-01-01"}};
    // All three templates are stored before the first run in every case, chosen or not. That
    // matters for class Y: since it has a tuition of its own, the general one does not bill its
    // children, even in a run that leaves the Toddler tuition out.
    const std::vector<TemplateSpec> specs{{"Tuition", 1000, "", true},
                                          {"Toddler tuition", 800, "Y", true},
                                          {"Outing", 300, "", false, FeeCategory::extra}};
    // Positions span classes and templates. The newcomer y1 in class Y is the third child of
    // family F after x1 and x2 in class X, so the Toddler tuition of 800 less 20 percent gives
    // 640. In that case the template had already been run without any children, so its fee exists
    // and its alreadyBilled is 0.
    const Case cases[] = {
        {"a younger sibling enrols: billed at position 3",
         {"Tuition"},
         {{"x3", "F", "X", "2023-01-01"}},
         "",
         {"Tuition"},
         1,
         {{"Tuition", 1, 2, 0}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}, {"Tuition", "x3", 20, 800}}},
        {"a child withdraws: nothing new, the one still enrolled counted as billed",
         {"Tuition"},
         {},
         "x2",
         {"Tuition"},
         0,
         {{"Tuition", 0, 1, 0}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}}},
        {"unchanged: nothing new, every child counted as billed",
         {"Tuition", "Outing"},
         {},
         "",
         {"Tuition", "Outing"},
         0,
         {{"Tuition", 0, 2, 0}, {"Outing", 0, 2, 0}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}, {"Outing", "x1", 0, 300}, {"Outing", "x2", 0, 300}}},
        {"tuition and an extra together: a newcomer gets both",
         {"Tuition", "Outing"},
         {{"n1", "", "X", "2022-01-01"}},
         "",
         {"Tuition", "Outing"},
         2,
         {{"Tuition", 1, 2, 0}, {"Outing", 1, 2, 0}},
         {{"Tuition", "x1", 0, 1000},
          {"Tuition", "x2", 10, 900},
          {"Tuition", "n1", 0, 1000},
          {"Outing", "x1", 0, 300},
          {"Outing", "x2", 0, 300},
          {"Outing", "n1", 0, 300}}},
        {"a newcomer in a class with its own tuition: billed that one only",
         {"Tuition", "Toddler tuition"},
         {{"y1", "F", "Y", "2024-01-01"}},
         "",
         {"Tuition", "Toddler tuition"},
         1,
         {{"Tuition", 0, 2, 0}, {"Toddler tuition", 1, 0, 0}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}, {"Toddler tuition", "y1", 20, 640}}},
        {"a newcomer in a class whose own tuition is not chosen: named, not billed",
         {"Tuition", "Toddler tuition"},
         {{"y1", "", "Y", "2024-01-01"}},
         "",
         {"Tuition"},
         0,
         {{"Tuition", 0, 2, 0}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}},
         {"y1 Test"}},
        {"a child's lines cancelled: not billed again, and not counted as billed",
         {"Tuition", "Outing"},
         {},
         "",
         {"Tuition", "Outing"},
         0,
         {{"Tuition", 0, 1, 0, 1}, {"Outing", 0, 1, 0, 1}},
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}, {"Outing", "x1", 0, 300}, {"Outing", "x2", 0, 300}},
         {},
         "x2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add(family);
        runTask(b.repo->upsertSiblingDiscountRules(
            QList<BillingRepository::RankDiscount>(kLadder.begin(), kLadder.end()), b.school.schoolId));
        for (const TemplateSpec &t : specs)
            b.addTemplate(t);
        // Looks labels up in the stored templates at each call and keeps their order, which the
        // outcomes rely on.
        const auto chosen = [&b](const std::vector<const char *> &labels) {
            QList<FeeTemplate> list;
            for (const char *label : labels)
                list.append(b.templates.at(QString::fromUtf8(label)));
            return list;
        };
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, chosen(c.firstRun),
                                         QDate(2026, 12, 1)));
        // Counted after the first run and before the second, as the base for the check that no
        // extra fee appears.
        const qsizetype fees = b.fees().size();
        b.add(c.enrolled);
        // The row is changed directly with a service request, so the second run finds the child
        // inactive in the backend and the line from the first run untouched.
        if (*c.withdrawn)
            serviceRequest("PATCH", "/rest/v1/children?id=eq." + b.children.value(c.withdrawn),
                           R"({"is_active":false})", {{"Content-Type", "application/json"}});
        // The filter is on the child alone, so the lines of all its templates are cancelled at
        // once. That is why Tuition and Outing both expect one cancelled.
        if (*c.cancelled)
            serviceRequest("PATCH", "/rest/v1/fee_assignments?child_id=eq." + b.children.value(c.cancelled),
                           R"({"status":"cancelled"})", {{"Content-Type", "application/json"}});

        // The month is named by its 15th here and by its 1st in the first run. The day billed is
        // the first of the month, so no due date moves and no second fee is needed.
        const BillingRepository::GenerationResult result = runTask(b.repo->generateInvoices(
            QDate(2026, 12, 15), QDate(2026, 12, 7), b.school.schoolId, chosen(c.secondRun), QDate(2026, 12, 1)));
        EXPECT_EQ(result.created, c.created);
        EXPECT_EQ(result.withoutTuition, QStringList(c.without.begin(), c.without.end()));
        // Asserted and not just expected, because the loop indexes the outcomes by the position of
        // each result.
        ASSERT_EQ(result.templates.size(), qsizetype(c.outcomes.size()));
        for (qsizetype i = 0; i < result.templates.size(); ++i) {
            const Outcome &expected = c.outcomes[size_t(i)];
            const BillingRepository::TemplateResult &done = result.templates[i];
            SCOPED_TRACE(expected.templateLabel);
            EXPECT_EQ(done.name, QString::fromUtf8(expected.templateLabel));
            EXPECT_EQ(done.templateId, b.templates.at(QString::fromUtf8(expected.templateLabel)).id());
            EXPECT_EQ(done.created, expected.created);
            EXPECT_EQ(done.alreadyBilled, expected.alreadyBilled);
            EXPECT_EQ(done.tuitionElsewhere, expected.tuitionElsewhere);
            EXPECT_EQ(done.cancelled, expected.cancelled);
        }
        // The templates billed before keep their one fee for the month.
        qsizetype newTemplates = 0;
        // Adds a fee for each template that only the second run chooses. In the present cases each
        // of its templates was also in the first run, so the number of fees stays the same.
        for (const char *label : c.secondRun)
            newTemplates += std::find_if(c.firstRun.begin(), c.firstRun.end(), [label](const char *first) {
                                // Wrapping one side in a QByteArray compares the text; two char
                                // pointers would be compared by address.
                                return QByteArray(first) == label;
                            }) == c.firstRun.end();
        EXPECT_EQ(b.fees().size(), fees + newTemplates);
        // The expected lists still contain the lines of withdrawn children and the cancelled
        // lines: a second run adds rows and neither removes nor reprices the old ones.
        expectLines(b, c.lines);
    }
}

// A child billed under a month its family has lines of already takes the
// sibling positions those lines leave free: the lines billed keep what they
// were billed, and the family's month costs what one run billing all of them
// would (January, billed once with the same children).
TEST(BillingGeneration, AChildBilledLateTakesThePositionsItsFamilysLinesLeaveFree)
{
    // Two groups of children of one family, with the first run between them. The order of late
    // matters, because the names reported by the run are compared with it in order.
    struct Case {
        const char *what;
        std::vector<BillingRepository::RankDiscount> rules;
        std::vector<ChildSpec> first; // billed by December's first run
        std::vector<ChildSpec> late; // enrolled after it
        const char *withdrawn; // after the first run, or ""
        std::vector<Line> lines; // December at the end
    };
    const ChildSpec elder{"e", "F", "X", "2018-01-01"};
    const ChildSpec middle{"m", "F", "X", "2020-01-01"};
    const ChildSpec younger{"y", "F", "X", "2022-01-01"};
    // No rule for position 1 means no discount there, and positions after the second take its 10
    // percent as well. Three children thus cost 1000, 900 and 900.
    const std::vector<BillingRepository::RankDiscount> secondOnly{{2, 10.0}};
    // In the first case m and y hold positions 1 and 2 from December's first run. The late elder e
    // takes the free position 3 and is billed 800, and the month comes to 2700, as if all three
    // had been billed together. When two children are late, the free positions go to the elder
    // first: e takes 2 and y takes 3. In the last case the line of the withdrawn e still holds
    // position 1, so y gets position 3 and not 2.
    const Case cases[] = {
        {"0/10/20: the elder enrolled late",
         kLadder,
         {middle, younger},
         {elder},
         "",
         {{"Tuition", "m", 0, 1000}, {"Tuition", "y", 10, 900}, {"Tuition", "e", 20, 800}}},
        {"0/10/20: the middle child enrolled late",
         kLadder,
         {elder, younger},
         {middle},
         "",
         {{"Tuition", "e", 0, 1000}, {"Tuition", "y", 10, 900}, {"Tuition", "m", 20, 800}}},
        {"0/10/20: the younger enrolled late",
         kLadder,
         {elder, middle},
         {younger},
         "",
         {{"Tuition", "e", 0, 1000}, {"Tuition", "m", 10, 900}, {"Tuition", "y", 20, 800}}},
        {"0/10/20: the elder and the younger enrolled late",
         kLadder,
         {middle},
         {elder, younger},
         "",
         {{"Tuition", "m", 0, 1000}, {"Tuition", "e", 10, 900}, {"Tuition", "y", 20, 800}}},
        {"second rank 10: the elder enrolled late",
         secondOnly,
         {middle, younger},
         {elder},
         "",
         {{"Tuition", "m", 0, 1000}, {"Tuition", "y", 10, 900}, {"Tuition", "e", 10, 900}}},
        {"second rank 10: the middle child enrolled late",
         secondOnly,
         {elder, younger},
         {middle},
         "",
         {{"Tuition", "e", 0, 1000}, {"Tuition", "y", 10, 900}, {"Tuition", "m", 10, 900}}},
        {"5/10/25: the elder enrolled late",
         {{1, 5.0}, {2, 10.0}, {3, 25.0}},
         {middle, younger},
         {elder},
         "",
         {{"Tuition", "m", 5, 950}, {"Tuition", "y", 10, 900}, {"Tuition", "e", 25, 750}}},
        {"0/10/20: a sibling billed for the month left since, and a younger one enrolled",
         kLadder,
         {elder, middle},
         {younger},
         "e",
         {{"Tuition", "e", 0, 1000}, {"Tuition", "m", 10, 900}, {"Tuition", "y", 20, 800}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add(c.first);
        b.setRules(c.rules);
        const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", true});
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {tuition},
                                         QDate(2026, 12, 1)));
        b.add(c.late);
        if (*c.withdrawn)
            serviceRequest("PATCH", "/rest/v1/children?id=eq." + b.children.value(c.withdrawn),
                           R"({"is_active":false})", {{"Content-Type", "application/json"}});

        const BillingRepository::GenerationResult result = runTask(b.repo->generateInvoices(
            QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {tuition}, QDate(2026, 12, 1)));
        EXPECT_EQ(result.created, int(c.late.size()));
        ASSERT_EQ(result.templates.size(), 1);
        // The result names children in full. The label is the first part, followed by "Test".
        QStringList late;
        for (const ChildSpec &child : c.late)
            late << QString::fromUtf8(child.label) + " Test";
        EXPECT_EQ(result.templates.first().billedLate, late);
        // The run bills on the first day of the month, so the late lines keep the month's own due
        // date.
        EXPECT_EQ(result.templates.first().lateDueDate, QDate(2026, 12, 7));
        // Checked before January is billed, because the keys of lines() carry no month and
        // January's lines would take the place of December's.
        expectLines(b, c.lines);
        // A withdrawn child has a December line but would get none in January: 2700 against 1900
        // for the two who remain. The months cannot be compared then.
        if (*c.withdrawn)
            continue;

        // One run with the same children bills the family the same.
        runTask(b.repo->generateInvoices(QDate(2027, 1, 1), QDate(2027, 1, 7), b.school.schoolId, {tuition},
                                         QDate(2027, 1, 1)));
        // December was billed in two runs and January in one, with the same children and rules.
        // Equal totals show that late billing changes who gets which discount but not what the
        // family pays.
        const QMap<QString, double> totals = b.monthTotals();
        EXPECT_DOUBLE_EQ(totals.value("2026-12-01"), totals.value("2027-01-01"));
    }
}

// Siblings in different classes are billed under their classes' templates,
// and a child billed late counts the positions its siblings' lines of the
// month hold under those templates too, as one run billing them all would;
// but not the lines of a template that bills the child as well, whose own
// new line makes them up.
TEST(BillingGeneration, AChildBilledLateCountsTheLinesItsSiblingsHaveUnderOtherTemplates)
{
    // Here the siblings may sit in different classes, so a position can be held by a line of
    // another template than the one billing the late child.
    struct Case {
        const char *what;
        std::vector<BillingRepository::RankDiscount> rules;
        std::vector<TemplateSpec> templates;
        std::vector<ChildSpec> first; // billed by December's first run
        std::vector<ChildSpec> late; // enrolled after it
        std::vector<Line> lines; // December at the end
        // False where the templates have different bases, since a discount is then worth a
        // different amount depending on which child receives it.
        bool asOneRun; // the family's December costs what January's one run does
    };
    const TemplateSpec classX{"X", 1000, "X", true};
    const TemplateSpec classY{"Y", 1000, "Y", true};
    // With two rates the total depends on the order: late billing gives 1000, 3780 and 850, or
    // 5630, while one run would bill e 1000, b 900 and c 3570, or 5470. In the last case b's
    // Tuition line pushes e to position 2 for Tuition only. For Aftercare it does not count,
    // because Tuition bills e too, so e is the eldest there and pays the full 500; the total is
    // 2400 either way.
    const Case cases[] = {
        {"an elder enrolled late in another class",
         kLadder,
         {classX, classY},
         {{"b", "F", "X", "2020-01-01"}},
         {{"e", "F", "Y", "2018-01-01"}},
         {{"X", "b", 0, 1000}, {"Y", "e", 10, 900}},
         true},
        {"an elder enrolled late beside a brother in his class and a sister in another, at two rates",
         {{1, 0.0}, {2, 10.0}, {3, 15.0}},
         {classX, {"Y", 4200, "Y", true}},
         {{"b", "F", "X", "2020-01-01"}, {"c", "F", "Y", "2022-01-01"}},
         {{"e", "F", "X", "2018-01-01"}},
         {{"X", "b", 0, 1000}, {"Y", "c", 10, 3780}, {"X", "e", 15, 850}},
         false},
        {"a middle child enrolled late in the younger's class",
         kLadder,
         {classX, classY},
         {{"e", "F", "X", "2018-01-01"}, {"y", "F", "Y", "2022-01-01"}},
         {{"m", "F", "Y", "2020-01-01"}},
         {{"X", "e", 0, 1000}, {"Y", "y", 10, 900}, {"Y", "m", 20, 800}},
         true},
        {"an elder enrolled late under every class's tuition and his class's aftercare",
         kLadder,
         {{"Tuition", 1000, "", true}, {"Aftercare", 500, "Y", true, FeeCategory::extra}},
         {{"b", "F", "X", "2020-01-01"}},
         {{"e", "F", "Y", "2018-01-01"}},
         {{"Tuition", "b", 0, 1000}, {"Tuition", "e", 10, 900}, {"Aftercare", "e", 0, 500}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add(c.first);
        b.setRules(c.rules);
        for (const TemplateSpec &t : c.templates)
            b.addTemplate(t);
        // Both December runs and the January run are given the same list, so nothing but the late
        // enrolment can make their lines differ.
        const QList<FeeTemplate> templates = b.templateList(c.templates);
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, templates,
                                         QDate(2026, 12, 1)));
        b.add(c.late);
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, templates,
                                         QDate(2026, 12, 1)));
        // Comes before the January run, whose lines would have the same keys.
        expectLines(b, c.lines);
        if (!c.asOneRun)
            continue;

        runTask(b.repo->generateInvoices(QDate(2027, 1, 1), QDate(2027, 1, 7), b.school.schoolId, templates,
                                         QDate(2027, 1, 1)));
        const QMap<QString, double> totals = b.monthTotals();
        EXPECT_DOUBLE_EQ(totals.value("2026-12-01"), totals.value("2027-01-01"));
    }
}

// A run that bills a month already billed bills its lines due no earlier
// than the date it asks, nor than as long after the day it bills as the
// month's due date is after the month's start: not overdue at once, and not
// in the overdue list or figures. The lines billed before keep their date.
TEST(BillingGeneration, ALineBilledLateIsNeverOverdueTheDayItIsBilled)
{
    // The overdue list and the summary judge lines by the current date, so this test has to build
    // its dates around today and not around a fixed month.
    const QDate today = QDate::currentDate();
    const QDate month(today.year(), today.month(), 1);
    // Two months back, so that a due date on the 7th has passed on whatever day the test runs.
    const QDate past = month.addMonths(-2); // its 7th long gone
    // The first run bills x1 due on firstDue and the second bills x2, asking secondDue. The date
    // x2 actually gets is lateDue, and fees tells whether that date needed a second fee row.
    struct Case {
        const char *what;
        QDate month;
        QDate firstDue;
        QDate secondDue; // asked by the second run
        QDate billedOn; // none: today
        QDate lateDue; // the late line's due date
        int fees; // of the template's month at the end
    };
    // The first three cases bill on the first of the month, so the late line's date is simply the
    // later of the month's date and the one asked. The last case leaves billedOn null and bills
    // today: the month was due six days after its start, so the line is due six days from today,
    // and since the month's fee has another date, a second fee is made.
    const Case cases[] = {
        {"the second run asks a later date: a fee of its own", month, today.addDays(-9), today.addDays(14), month,
         today.addDays(14), 2},
        {"the second run asks the same date: under the month's fee", month, today.addDays(10), today.addDays(10), month,
         today.addDays(10), 1},
        {"the second run asks an earlier date: under the month's fee, due later", month, today.addDays(10),
         today.addDays(3), month, today.addDays(10), 1},
        {"billed after the month's due date: due six days on, as the month was",
         past,
         past.addDays(6),
         past.addDays(6),
         {},
         today.addDays(6),
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add({{"x1", "F", "X", "2019-01-01"}});
        const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", false});
        // No billing day is passed here, so the default applies. The month has no lines yet, which
        // means x1 is due on firstDue exactly, even when that day has passed.
        runTask(b.repo->generateInvoices(c.month, c.firstDue, b.school.schoolId, {tuition}));
        b.add({{"x2", "F", "X", "2021-01-01"}});
        const BillingRepository::GenerationResult result = runTask(
            b.repo->generateInvoices(c.month, c.secondDue, b.school.schoolId, {tuition}, c.billedOn));
        EXPECT_EQ(result.created, 1);
        ASSERT_EQ(result.templates.size(), 1);
        EXPECT_EQ(result.templates.first().billedLate, QStringList{"x2 Test"});
        EXPECT_EQ(result.templates.first().lateDueDate, c.lateDue);
        EXPECT_EQ(b.fees().size(), c.fees);

        // The lists, the family page and the figures read the lines' due dates.
        const QString first = b.lines().value("Tuition/x1").value("id").toString();
        const QString late = b.lines().value("Tuition/x2").value("id").toString();
        // Keyed by line id, so that the family page can be checked against the same dates without
        // depending on the order of either list.
        QHash<QString, QDate> due;
        for (const FeeAssignmentWithDetails &line : runTask(b.repo->getFeeAssignments(b.school.schoolId)))
            due.insert(line.id(), line.dueDate().date());
        EXPECT_EQ(due.value(first), c.firstDue);
        EXPECT_EQ(due.value(late), c.lateDue);
        for (const FeeAssignmentWithDetails &line : runTask(b.repo->getAssignmentsForFamily(b.families.value("F"))))
            EXPECT_EQ(line.dueDate().date(), due.value(line.id())) << "the family page";
        QStringList overdue;
        for (const FeeAssignmentWithDetails &line : runTask(b.repo->getOverdueAssignments(b.school.schoolId)))
            overdue << line.id();
        // Only x1 can be overdue, and only where its own date lies before today. The late line
        // must not appear in any of the cases.
        const QStringList expected = c.firstDue < today ? QStringList{first} : QStringList();
        EXPECT_EQ(overdue, expected);
        const int overdueCount = int(expected.size());
        const BillingSummary summary = runTask(b.repo->getBillingSummary(b.school.schoolId));
        EXPECT_EQ(summary.overdueCount(), overdueCount);
        // There are two lines in the school and each is counted once, as overdue or as pending, so
        // the two counts add up to 2.
        EXPECT_EQ(summary.pendingCount(), 2 - overdueCount);
        EXPECT_DOUBLE_EQ(summary.overdueAmount(), 1000.0 * overdueCount);
    }
}

// The due date of a line billed late: at least the month's, and as long
// after the day it is billed as the month's is after the month's start, a
// day at the least.
TEST(BillingMonthRules, ALateLinesDueDate)
{
    // Inputs and expected result for billing_month, the date arithmetic behind the previous test,
    // checked here with fixed dates and without a backend.
    struct Row {
        const char *what;
        QDate monthDue;
        QDate billedOn;
        QDate due;
    };
    const QDate december(2026, 12, 1);
    // A month due on 7 December is due 6 days after its start. Billed on the 17th, a line is due
    // on the 23rd; billed on 20 November, the sum would be the 26th, so the month's date applies.
    // For 28 December the distance is 27 days, and 20 January plus 27 is 16 February. A month due
    // on its first day has a distance of 0, which is raised to 1.
    const Row rows[] = {
        {"billed on the month's first day", QDate(2026, 12, 7), QDate(2026, 12, 1), QDate(2026, 12, 7)},
        {"billed before the due date", QDate(2026, 12, 7), QDate(2026, 12, 4), QDate(2026, 12, 10)},
        {"billed after the due date", QDate(2026, 12, 7), QDate(2026, 12, 17), QDate(2026, 12, 23)},
        {"billed in a later month, across the year", QDate(2026, 12, 28), QDate(2027, 1, 20), QDate(2027, 2, 16)},
        {"billed before the month began", QDate(2026, 12, 7), QDate(2026, 11, 20), QDate(2026, 12, 7)},
        {"due on the month's first day: a day on", QDate(2026, 12, 1), QDate(2026, 12, 17), QDate(2026, 12, 18)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(billing_month::lateDueDate(december, row.monthDue, row.billedOn), row.due) << row.what;
        // Every line written once the month has lines goes by it; the
        // month's first run bills on the month's date.
        EXPECT_EQ(billing_month::linesDueDate(december, row.monthDue, row.billedOn, true), row.due) << row.what;
        // The last argument says whether the month already has lines. With false, the day of
        // billing has no effect on the date.
        EXPECT_EQ(billing_month::linesDueDate(december, row.monthDue, row.billedOn, false), row.monthDue) << row.what;
    }
}

// A third run asking the same later date bills under that date's fee; lines
// of one template and month under two fees still bill a child once.
TEST(BillingGeneration, LateFeesOfAMonthBillAChildOnce)
{
    BillingSchool b;
    b.add({{"x1", "", "X", "2019-01-01"}});
    // An extra fee, so the rule of one tuition a month plays no part and what stops a second line
    // is the template and month alone.
    const FeeTemplate outing = b.addTemplate({"Outing", 300, "", false, FeeCategory::extra});
    runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {outing},
                                     QDate(2026, 12, 1)));
    b.add({{"x2", "", "X", "2020-01-01"}});
    // The 20th is later than the month's 7th, so x2 cannot be billed under the existing fee and a
    // second one is made.
    EXPECT_EQ(runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 20), b.school.schoolId, {outing},
                                               QDate(2026, 12, 1)))
                  .created,
              1);
    b.add({{"x3", "", "X", "2021-01-01"}});
    EXPECT_EQ(runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 20), b.school.schoolId, {outing},
                                               QDate(2026, 12, 1)))
                  .created,
              1);
    QMap<QString, QString> dueOfFee;
    for (const QJsonValue &fee : b.fees())
        dueOfFee.insert(fee["id"].toString(), fee["due_date"].toString());
    // Two fees after three runs: the third run found the fee due on the 20th and put x3 under it.
    EXPECT_EQ(dueOfFee.size(), 2);
    const QMap<QString, QJsonObject> lines = b.lines();
    EXPECT_EQ(dueOfFee.value(lines.value("Outing/x1").value("fee_id").toString()), "2026-12-07");
    EXPECT_EQ(dueOfFee.value(lines.value("Outing/x2").value("fee_id").toString()), "2026-12-20");
    EXPECT_EQ(dueOfFee.value(lines.value("Outing/x3").value("fee_id").toString()), "2026-12-20");

    // x1's line sent again under the later fee, as a second device would: refused.
    const QString later = lines.value("Outing/x2").value("fee_id").toString();
    // Inserts through the client directly, past the repository and its own check for children
    // already billed, so that the refusal has to come from the database.
    auto &client = b.scope.client();
    try {
        runTask(client.from(QStringLiteral("fee_assignments"))
                    .insert(QJsonObject{{"fee_id", later},
                                        {"child_id", b.children.value("x1")},
                                        {"base_amount", 300},
                                        {"discount_pct", 0},
                                        {"final_amount", 300},
                                        {"status", "pending"}})
                    .execute());
        // Reached only if the insert did not throw.
        ADD_FAILURE() << "a second Outing line for December was stored";
    } catch (const platform::core::BackendError &error) {
        // The SQLSTATE that PostgreSQL gives for a unique violation. The constraint name checked
        // next shows that the refusal is about template, month and child: x1's first line is under
        // another fee, so a key of fee and child alone would have let this one in.
        EXPECT_EQ(error.code(), "23505");
        EXPECT_TRUE(error.message().contains("\"fee_assignments_template_month_child\""))
            << error.message().toStdString();
    }
    EXPECT_EQ(b.lines().size(), 3);
}

// Another device billed the month between this run's reads and its writes:
// this run read no fee and no lines, and its fee and lines meet the other
// run's. Its result counts the children the other run billed, and a child
// the other run did not bill is still billed, once.
TEST(BillingGeneration, ARunRacingAnotherCountsWhatTheOtherBilledAndBillsTheRest)
{
    // The counts apply to each of the two templates alike, which is why the total for the run is
    // twice created.
    struct Case {
        const char *what;
        std::vector<ChildSpec> enrolled; // after the other run read the children
        int created;
        int alreadyBilled; // each template's
        std::vector<Line> lines; // every line at the end
    };
    const Case cases[] = {
        {"the other run billed every child",
         {},
         0,
         2,
         {{"Tuition", "x1", 0, 1000}, {"Tuition", "x2", 10, 900}, {"Outing", "x1", 0, 300}, {"Outing", "x2", 0, 300}}},
        {"the other run billed every child but a newcomer",
         {{"x3", "F", "X", "2023-01-01"}},
         1,
         2,
         {{"Tuition", "x1", 0, 1000},
          {"Tuition", "x2", 10, 900},
          {"Tuition", "x3", 20, 800},
          {"Outing", "x1", 0, 300},
          {"Outing", "x2", 0, 300},
          {"Outing", "x3", 0, 300}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add({{"x1", "F", "X", "2019-01-01"}, {"x2", "F", "X", "2021-01-01"}});
        runTask(b.repo->upsertSiblingDiscountRules(
            QList<BillingRepository::RankDiscount>(kLadder.begin(), kLadder.end()), b.school.schoolId));
        const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", true});
        const FeeTemplate outing = b.addTemplate({"Outing", 300, "", false, FeeCategory::extra});
        // This is the other device's run. It really happens first, and the run under test is then
        // made to believe it has not.
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {tuition, outing},
                                         QDate(2026, 12, 1)));
        b.add(c.enrolled);

        // Until this run writes its first lines, it reads the month as the
        // other run found it: no fee, no lines.
        auto transport = std::make_shared<RewritingTransport>();
        // Shared with the lambda, so the test can read afterwards whether the switch was made.
        auto stale = std::make_shared<bool>(true);
        // A rewrite sees the response after the backend has handled the request, so the stored
        // rows are real and only what the run gets to read is altered.
        transport->rewrite = [stale](const platform::backend::HttpRequest &request,
                                     platform::backend::HttpResponse &response) {
            // From the first attempt to write lines on, reads are passed through. The run can then
            // find the other run's lines after its own have collided with them; were the reads
            // still empty, it could neither count those children nor bill the rest.
            if (RewritingTransport::isTable(request, "POST", QStringLiteral("fee_assignments")))
                *stale = false;
            // Only the query for the month's range of fees is emptied. Other reads of fees, such
            // as one by a different filter, see the true rows even before the switch.
            const bool monthRead = RewritingTransport::isTable(request, "GET", QStringLiteral("fees")) &&
                request.url.query().contains(QStringLiteral("billing_period_start=gte."));
            if (*stale && (monthRead || RewritingTransport::isTable(request, "GET", QStringLiteral("fee_assignments"))))
                response = RewritingTransport::jsonResponse(200, "[]");
        };
        const BillingRepository::GenerationResult result = runDecemberThrough(b, transport, QDate(2026, 12, 7),
                                                                              {tuition, outing});
        // Guards the set-up: if the run never sent lines, the counts below would not come from a
        // collision.
        EXPECT_FALSE(*stale) << "the run wrote lines";
        EXPECT_EQ(result.created, 2 * c.created);
        ASSERT_EQ(result.templates.size(), 2);
        for (const BillingRepository::TemplateResult &done : result.templates) {
            SCOPED_TRACE(done.name.toStdString());
            EXPECT_EQ(done.created, c.created);
            EXPECT_EQ(done.alreadyBilled, c.alreadyBilled);
            EXPECT_EQ(done.tuitionElsewhere, 0);
        }
        // The other run's fees are used for both templates, and this run leaves none of its own
        // beside them.
        EXPECT_EQ(b.fees().size(), 2);
        expectLines(b, c.lines);
    }
}

// Another run bills this run's children under a fee of its own date just
// before this run's lines arrive: this run's fee, left without lines beside
// the other's, is taken back.
TEST(BillingGeneration, AFeeLeftWithoutLinesByARacingRunOfAnotherDateIsTakenBack)
{
    // Both cases end with x1 and x2 billed once each and no fee due on the 30th, the date this run
    // asks.
    struct Case {
        const char *what;
        bool billedBefore; // x1 billed by a first run due on the 7th
        const char *otherDue; // the other run's date
        QStringList dues; // of the month's fees at the end
    };
    const Case cases[] = {
        {"a late child", true, "2026-12-20", {"2026-12-07", "2026-12-20"}},
        {"the month's first run", false, "2026-12-07", {"2026-12-07"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add({{"x1", "", "X", "2019-01-01"}});
        const FeeTemplate outing = b.addTemplate({"Outing", 300, "", false, FeeCategory::extra});
        if (c.billedBefore)
            runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {outing},
                                             QDate(2026, 12, 1)));
        b.add({{"x2", "", "X", "2020-01-01"}});
        // The children that this run also means to bill: x2 in both cases, and x1 too where no
        // first run has billed it. With all of them taken by the other run, nothing remains for
        // this run's fee.
        QStringList others{"x2"};
        if (!c.billedBefore)
            others.prepend("x1");

        auto transport = std::make_shared<RewritingTransport>();
        // Lets the interference happen once only. The run may send lines again after the
        // collision, and a second insertion of the same rows would itself be refused.
        bool raced = false;
        transport->answer =
            [&](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (raced || !RewritingTransport::isTable(request, "POST", QStringLiteral("fee_assignments")))
                return std::nullopt;
            raced = true;
            // Runs while this run's request for its lines is being sent, so its own fee for the
            // 30th is already stored and the rival fee and lines arrive in between.
            const QString fee = serviceInsert(QStringLiteral("fees"),
                                              QJsonObject{{"school_id", b.school.schoolId},
                                                          {"template_id", outing.id()},
                                                          {"name", "Outing — December 2026"},
                                                          {"due_date", c.otherDue},
                                                          {"billing_period_start", "2026-12-01"},
                                                          {"billing_period_end", "2026-12-31"}})
                                    .value("id")
                                    .toString();
            for (const QString &child : std::as_const(others))
                serviceInsert(QStringLiteral("fee_assignments"),
                              QJsonObject{{"fee_id", fee},
                                          {"child_id", b.children.value(child)},
                                          {"base_amount", 300},
                                          {"final_amount", 300},
                                          {"status", "pending"}});
            // The original request now goes on to the backend, where it meets the rows just
            // inserted.
            return std::nullopt;
        };
        const BillingRepository::GenerationResult result = runDecemberThrough(b, transport, QDate(2026, 12, 30),
                                                                              {outing});
        EXPECT_TRUE(raced);
        EXPECT_EQ(result.created, 0);
        ASSERT_EQ(result.templates.size(), 1);
        // Both children count as billed, including those that the other run billed only during
        // this one.
        EXPECT_EQ(result.templates.first().alreadyBilled, 2);
        QStringList dues;
        for (const QJsonValue &fee : b.fees())
            dues << fee["due_date"].toString();
        // The rows come in no fixed order. ISO dates sort as text in calendar order, so the
        // expected lists can be written from the earliest on.
        dues.sort();
        EXPECT_EQ(dues, c.dues);
        EXPECT_EQ(b.lines().size(), 2);
    }
}

// The lines stored, their answer lost: the run fails, the lines and their fee
// stay, and pressing again bills nobody twice.
TEST(BillingGeneration, LinesWhoseAnswerIsLostAreNotBilledAgain)
{
    BillingSchool b;
    b.add({{"x1", "F", "X", "2019-01-01"}, {"x2", "F", "X", "2021-01-01"}});
    const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", false});
    auto transport = std::make_shared<RewritingTransport>();
    // The lines have been stored by the time the answer is replaced with a 503. To the run this
    // looks the same as a refusal, which is the situation being tested.
    transport->rewrite = [](const platform::backend::HttpRequest &request, platform::backend::HttpResponse &response) {
        if (RewritingTransport::isTable(request, "POST", QStringLiteral("fee_assignments")))
            response = RewritingTransport::jsonResponse(503, R"({"message":"connection lost"})");
    };
    AppTestScope::Options options = b.scope.restartOptions();
    options.transport = transport;
    AppTestScope lost(options);
    EXPECT_ANY_THROW(runTask(lost.container()
                                 .read(billingRepositoryProvider)
                                 ->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId,
                                                    {tuition}, QDate(2026, 12, 1))));
    // The fee must survive the failed run because lines hang on it. This differs from a run whose
    // lines were really refused, where the fee is removed.
    EXPECT_EQ(b.fees().size(), 1);
    EXPECT_EQ(b.lines().size(), 2);

    // Uses the repository of b, whose transport is unaltered, as a second press with the
    // connection back would.
    const BillingRepository::GenerationResult again = runTask(b.repo->generateInvoices(
        QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {tuition}, QDate(2026, 12, 1)));
    EXPECT_EQ(again.created, 0);
    ASSERT_EQ(again.templates.size(), 1);
    EXPECT_EQ(again.templates.first().alreadyBilled, 2);
    EXPECT_EQ(b.fees().size(), 1);
    EXPECT_EQ(b.lines().size(), 2);
}

// A month with two fees of one template (the program's on the first, and an
// import's starting on another day): a child billed under either is billed,
// and not billed again.
TEST(BillingGeneration, AChildBilledUnderAnyOfTheTemplatesFeesOfTheMonthIsNotBilledAgain)
{
    // Both kinds are tried because tuition has an additional rule across templates: x2 must be
    // counted as billed by this very template and not as having its tuition elsewhere.
    const TemplateSpec specs[] = {{"Outing", 300, "", false, FeeCategory::extra}, {"Tuition", 1000, "", false}};
    for (const TemplateSpec &spec : specs) {
        SCOPED_TRACE(spec.label);
        BillingSchool b;
        b.add({{"x1", "", "X", "2019-01-01"}});
        const FeeTemplate feeTemplate = b.addTemplate(spec);
        runTask(b.repo->generateInvoices(QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {feeTemplate},
                                         QDate(2026, 12, 1)));
        b.add({{"x2", "", "X", "2020-01-01"}});
        // Starts on the 15th and not on the first, so a search for fees by the exact first day of
        // the month would miss it and bill x2 a second time.
        const QString imported = serviceInsert(QStringLiteral("fees"),
                                               QJsonObject{{"school_id", b.school.schoolId},
                                                           {"template_id", feeTemplate.id()},
                                                           {"name", "Imported"},
                                                           {"due_date", "2026-12-20"},
                                                           {"billing_period_start", "2026-12-15"},
                                                           {"billing_period_end", "2026-12-31"}})
                                     .value("id")
                                     .toString();
        serviceInsert(QStringLiteral("fee_assignments"),
                      QJsonObject{{"fee_id", imported},
                                  {"child_id", b.children.value("x2")},
                                  {"base_amount", spec.base},
                                  {"final_amount", spec.base},
                                  {"status", "pending"}});

        const BillingRepository::GenerationResult result = runTask(b.repo->generateInvoices(
            QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, {feeTemplate}, QDate(2026, 12, 1)));
        EXPECT_EQ(result.created, 0);
        ASSERT_EQ(result.templates.size(), 1);
        EXPECT_EQ(result.templates.first().alreadyBilled, 2);
        EXPECT_EQ(result.templates.first().tuitionElsewhere, 0);
        // Counts the rows themselves. A duplicate would not show in lines(), where both rows would
        // share one key.
        EXPECT_EQ(
            serviceSelect(QStringLiteral("fee_assignments?select=id&child_id=eq.") + b.children.value("x2")).size(), 1)
            << "x2 billed once for December";
    }
}

// Templates are billed one after another and not as a whole. A failure at the second keeps what
// the first has written, and takes back the fee row just made for the one that failed.
TEST(BillingGeneration, RunFailingAtATemplatesLinesRemovesItsFeeRow)
{
    BillingSchool b;
    b.add({{"c1", "F", "X", "2020-01-01"}, {"c2", "F", "X", "2021-01-01"}});
    const FeeTemplate first = b.addTemplate({"Tuition", 1000, "", false});
    const FeeTemplate second = b.addTemplate({"Meals", 200, "", false, FeeCategory::extra});
    // The stored template is fine; the copy handed to the run bills a
    // negative amount, which the backend refuses.
    FeeTemplate::Fields broken;
    // The copy keeps the id of the stored template, so its fee row is accepted and the failure
    // comes only afterwards, at the lines.
    broken.id = second.id();
    broken.name = second.name();
    broken.category = second.category();
    broken.baseAmount = -1;
    const FeeTemplate refused(broken);

    EXPECT_THROW(runTask(b.repo->generateInvoices(QDate(2026, 4, 1), QDate(2026, 4, 7), b.school.schoolId,
                                                  {first, refused}, QDate(2026, 4, 1))),
                 platform::core::BackendError);
    EXPECT_EQ(b.fees().size(), 1) << "the first template's fee and lines stay, the failed one's fee row goes";
    EXPECT_EQ(b.lines().size(), 2);

    // The first template finds both children billed and adds nothing, so the 2 created are the
    // Meals lines, this time from the unaltered template.
    const int rerun = runTask(b.repo->generateInvoices(QDate(2026, 4, 1), QDate(2026, 4, 7), b.school.schoolId,
                                                       {first, second}, QDate(2026, 4, 1)))
                          .created;
    EXPECT_EQ(rerun, 2) << "the failed template is billed in full by the next run";
    EXPECT_EQ(b.lines().size(), 4);
}

// The lines are refused and, still offline, so is the removal of their fee:
// the fee stays without lines, and the next run bills the month under it.
TEST(BillingGeneration, AFeeLeftWithoutLinesByAFailedUndoIsBilledByTheNextRun)
{
    BillingSchool b;
    b.add({{"c1", "F", "X", "2020-01-01"}, {"c2", "F", "X", "2021-01-01"}});
    const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", false});
    // Refusing the lines makes the run want to remove its fee, and refusing the DELETE as well
    // makes that fail. Both are needed to leave a fee without lines behind.
    AppTestScope cut(unavailable(b, {{"POST", QStringLiteral("fee_assignments")}, {"DELETE", QStringLiteral("fees")}}));
    auto repo = cut.container().read(billingRepositoryProvider);
    EXPECT_ANY_THROW(runTask(
        repo->generateInvoices(QDate(2026, 6, 1), QDate(2026, 6, 7), b.school.schoolId, {tuition}, QDate(2026, 6, 1))));
    ASSERT_EQ(b.fees().size(), 1);
    EXPECT_TRUE(b.lines().empty());

    // Run with the repository of b, which can reach the backend. A fee row alone does not mark the
    // month as billed; what counts is the lines, so both children are billed.
    EXPECT_EQ(runTask(b.repo->generateInvoices(QDate(2026, 6, 1), QDate(2026, 6, 7), b.school.schoolId, {tuition},
                                               QDate(2026, 6, 1)))
                  .created,
              2);
    EXPECT_EQ(b.fees().size(), 1) << "billed under the fee left behind";
    // The keys of a QMap come out sorted, so the list can be compared as it is.
    EXPECT_EQ(QStringList(b.lines().keys()), (QStringList{"Tuition/c1", "Tuition/c2"}));
}

// The sibling rules cannot be read: the run stops before writing anything,
// so that a later run still bills the month with its discounts.
TEST(BillingGeneration, AFailedReadOfTheRulesStopsTheRunBeforeAnyWrite)
{
    BillingSchool b;
    b.add({{"c1", "F", "X", "2020-01-01"}, {"c2", "F", "X", "2021-01-01"}});
    const FeeTemplate tuition = b.addTemplate({"Tuition", 1000, "", true});
    // Written directly, so that the school has a rule which the run would miss if it took the
    // failed read for an empty set of rules and billed both children in full.
    serviceInsert(QStringLiteral("sibling_discount_rules"),
                  QJsonObject{{"school_id", b.school.schoolId}, {"sibling_rank", 2}, {"discount_pct", 50}});
    AppTestScope cut(unavailable(b, {{"GET", QStringLiteral("sibling_discount_rules")}}));
    auto repo = cut.container().read(billingRepositoryProvider);
    EXPECT_ANY_THROW(runTask(
        repo->generateInvoices(QDate(2026, 4, 1), QDate(2026, 4, 7), b.school.schoolId, {tuition}, QDate(2026, 4, 1))));
    // Lines without the discount would count as billed for the month, and a later run would not
    // correct them. That is why not even a fee may be written before the rules are known.
    EXPECT_TRUE(b.fees().empty());
    EXPECT_TRUE(b.lines().empty());

    EXPECT_EQ(runTask(b.repo->generateInvoices(QDate(2026, 4, 1), QDate(2026, 4, 7), b.school.schoolId, {tuition},
                                               QDate(2026, 4, 1)))
                  .created,
              2);
    QList<double> amounts;
    for (const QJsonObject &line : b.lines())
        amounts << line.value("discount_pct").toDouble();
    // Sorted so that the check is on the pair of discounts, none for one child and 50 percent for
    // the other.
    std::sort(amounts.begin(), amounts.end());
    EXPECT_EQ(amounts, (QList<double>{0, 50})) << "the second sibling's discount is billed";
}

// A child has one tuition line a month, whichever template and whichever run
// bills it; a run names the children its all-classes tuition left out when
// their class's own template was not chosen.
TEST(BillingGeneration, OneTuitionAChildAMonthAcrossTemplatesAndRuns)
{
    // One step of a case. Templates and children persist through all its runs, so a template added
    // in the second run changes what the school offers without touching lines from the first.
    struct Run {
        std::vector<TemplateSpec> added; // made before this run
        const char *cancelled; // child whose lines are cancelled before this run, or ""
        std::vector<const char *> billed;
        int created;
        // Children passed over because they have a tuition line under another template. A child
        // billed earlier by the same template is not counted here: in the fourth case Tuition is
        // run twice and the second run expects 0.
        int skipped;
        std::vector<const char *> without;
    };
    struct Case {
        const char *what;
        std::vector<ChildSpec> children;
        std::vector<Run> runs;
        std::vector<const char *> lines; // "template/child" at the end
    };
    const TemplateSpec all{"Tuition", 1000, "", false};
    const TemplateSpec toddlers{"Toddler tuition", 800, "Y", false};
    const std::vector<ChildSpec> xyy{
        {"x1", "", "X", "2020-01-01"}, {"y1", "", "Y", "2022-01-01"}, {"y2", "", "Y", "2022-06-01"}};
    // In the first case y1 and y2 already have the general tuition when their class gets its own,
    // so the new template creates 0 lines and skips 2. Cancelling y1's line lifts that block, and
    // the Toddler tuition then bills y1 beside the cancelled row, which stays in the list. With
    // two general templates in one run, the first takes x1 and the second skips it, so the order
    // of the list decides.
    const Case cases[] = {
        {"all classes billed, then the class's own template added and billed: no second tuition",
         xyy,
         {{{all}, "", {"Tuition"}, 3, 0, {}}, {{toddlers}, "", {"Toddler tuition"}, 0, 2, {}}},
         {"Tuition/x1", "Tuition/y1", "Tuition/y2"}},
        {"the class's own template not chosen: its children are named, not billed",
         xyy,
         {{{all, toddlers}, "", {"Tuition"}, 1, 0, {"y1 Test", "y2 Test"}}},
         {"Tuition/x1"}},
        {"both chosen: nobody is left out",
         xyy,
         {{{all, toddlers}, "", {"Tuition", "Toddler tuition"}, 3, 0, {}}},
         {"Tuition/x1", "Toddler tuition/y1", "Toddler tuition/y2"}},
        {"children billed by an earlier run are not named when their class's own template is added",
         xyy,
         {{{all}, "", {"Tuition"}, 3, 0, {}}, {{toddlers}, "", {"Tuition"}, 0, 0, {}}},
         {"Tuition/x1", "Tuition/y1", "Tuition/y2"}},
        {"two all-classes tuition templates in one run: the second skips",
         {{"x1", "", "X", "2020-01-01"}},
         {{{all, {"Second tuition", 900, "", false}}, "", {"Tuition", "Second tuition"}, 1, 1, {}}},
         {"Tuition/x1"}},
        {"a cancelled tuition line does not count",
         {{"y1", "", "Y", "2022-01-01"}},
         {{{all}, "", {"Tuition"}, 1, 0, {}}, {{toddlers}, "y1", {"Toddler tuition"}, 1, 0, {}}},
         {"Tuition/y1", "Toddler tuition/y1"}},
        {"an extra fee is billed beside the tuition",
         {{"x1", "", "X", "2020-01-01"}},
         {{{all}, "", {"Tuition"}, 1, 0, {}},
          {{{"Outing", 300, "", false, FeeCategory::extra}}, "", {"Outing"}, 1, 0, {}}},
         {"Outing/x1", "Tuition/x1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BillingSchool b;
        b.add(c.children);
        int round = 0;
        for (const Run &run : c.runs) {
            // Adds the number of the run to failure messages, since the cases repeat the same
            // checks for each run.
            SCOPED_TRACE(++round);
            for (const TemplateSpec &t : run.added)
                b.addTemplate(t);
            if (*run.cancelled)
                for (const auto &[key, line] : b.lines().asKeyValueRange())
                    if (key.endsWith(u'/' + QString::fromUtf8(run.cancelled)))
                        serviceRequest("PATCH", "/rest/v1/fee_assignments?id=eq." + line.value("id").toString(),
                                       R"({"status":"cancelled"})", {{"Content-Type", "application/json"}});
            QList<FeeTemplate> billed;
            for (const char *label : run.billed)
                billed.append(b.templates.at(QString::fromUtf8(label)));
            // The templates are passed in the order the run lists them. The same month, due date
            // and billing day are used each time, so only templates and cancellations vary between
            // runs.
            const BillingRepository::GenerationResult result = runTask(b.repo->generateInvoices(
                QDate(2026, 12, 1), QDate(2026, 12, 7), b.school.schoolId, billed, QDate(2026, 12, 1)));
            EXPECT_EQ(result.created, run.created);
            EXPECT_EQ(result.alreadyBilledTuition, run.skipped);
            EXPECT_EQ(result.withoutTuition, QStringList(run.without.begin(), run.without.end()));
        }
        QStringList expected(c.lines.begin(), c.lines.end());
        // The stored keys come sorted from the map, so the expected ones are sorted too and the
        // table can list them in any order.
        expected.sort();
        EXPECT_EQ(QStringList(b.lines().keys()), expected);
    }
}
