// The billing settings form as a super admin against the stand-in: what it
// shows, what a save stores, and when saving is possible.
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/billing_settings_screen.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/features/billing/billing_rows.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/rewriting_transport.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Opens the settings form through the app's router as the super admin of a fresh school, edits it
// by clicks, typing and choices, and compares what it shows with what the tables hold after a
// save. The school exists from construction but the sign-in waits for open, so a test can store
// settings and rules in between. Stored values are read back through the service helpers and not
// through the app's providers, so nothing the app holds in memory can hide a failed write. The
// last two tests sign in and navigate themselves, because they look at the form before it has
// loaded.
struct SettingsFixture : AppScreenFixture {
    StaffSchool school;

    explicit SettingsFixture(AppTestScope::Options options = {})
        : AppScreenFixture(std::move(options)), school(freshStaffSchool(QStringLiteral("super_admin")))
    {
    }

    void open()
    {
        runTask(authNotifierProvider.notifier(scope.container())
                    ->signInWithEmail(school.staff.email, school.staff.password));
        // The sign-in leads to the home page by itself; pushing the settings earlier could let
        // that move replace them.
        waitFor(QStringLiteral("/home"));
        router->push(QStringLiteral("/billing/settings"));
        // The screen does not exist until the route is built, hence the null check before
        // isLoaded.
        EXPECT_TRUE(waitUntil([&] { return screen() && screen()->isLoaded(); }));
    }
    BillingSettingsScreen *screen() const
    {
        return find<BillingSettingsScreen>(QStringLiteral("billingSettingsScreen"));
    }
    QComboBox *combo(const QString &name) const { return get<QComboBox>(name); }
    QStringList ladderTexts() const
    {
        QStringList out;
        // The rows are numbered from 0 without gaps, so the first name not found ends the list.
        for (int i = 0; auto *name = find<QLabel>(QStringLiteral("billingLadderName_%1").arg(i)); ++i)
            out << name->text() + " " + combo(QStringLiteral("billingLadderDiscount_%1").arg(i))->currentText();
        return out;
    }
    void choose(const QString &comboName, const QString &text)
    {
        auto *box = combo(comboName);
        const int index = box->findText(text);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so it is sent by hand.
        emit box->activated(index);
    }
    void saveAndWait()
    {
        // The click only starts the save; the message has to arrive before a test reads the
        // tables.
        click(QStringLiteral("billingSaveSettings"));
        waitForMessage(QStringLiteral("Settings saved"));
        // The next save is possible again.
        EXPECT_TRUE(waitUntil([&] { return get<QPushButton>("billingSaveSettings")->isEnabled(); }));
    }
    QJsonObject storedSettings() const
    {
        const QJsonArray rows = serviceSelect("billing_settings?school_id=eq." + school.schoolId);
        // Without a stored row the object is empty, and its fields read as undefined, not as null.
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }
    QList<QPair<int, double>> storedRules() const
    {
        QList<QPair<int, double>> out;
        // Sorted by rank, so the result can be compared with a Rules list whatever the order of
        // insertion.
        for (const QJsonValue &row :
             serviceSelect("sibling_discount_rules?school_id=eq." + school.schoolId + "&order=sibling_rank.asc"))
            out << qMakePair(row["sibling_rank"].toInt(), row["discount_pct"].toDouble());
        return out;
    }
    // Call it before the form is opened, which reads the rules as it loads.
    void addRule(int rank, double pct) const
    {
        serviceInsert("sibling_discount_rules",
                      {{"school_id", school.schoolId}, {"sibling_rank", rank}, {"discount_pct", pct}});
    }
};

using Rules = QList<QPair<int, double>>;

} // namespace

TEST(BillingSettings, DefaultsAndTheProposedLadderAreStoredBySaving)
{
    SettingsFixture f;
    f.open();
    EXPECT_EQ(f.combo("billingDueDay")->currentText(), "7");
    EXPECT_EQ(f.combo("billingGrace")->currentText(), "3 days");
    EXPECT_EQ(f.get<QLineEdit>("billingReferencePrefix")->text(), "SCH");
    EXPECT_EQ(f.get<QLineEdit>("billingBankName")->text(), "");
    EXPECT_EQ(f.ladderTexts(), (QStringList{"1st child No discount", "2nd child 10% off", "3rd child 20% off"}));
    EXPECT_TRUE(f.storedRules().isEmpty()); // only proposed until saved

    f.saveAndWait();
    // The first rank is stored too, with 0, rather than left out for having no discount.
    EXPECT_EQ(f.storedRules(), (Rules{{1, 0}, {2, 10}, {3, 20}}));
    const QJsonObject stored = f.storedSettings();
    EXPECT_EQ(stored["due_day"].toInt(), 7);
    EXPECT_EQ(stored["grace_period_days"].toInt(), 3);
    EXPECT_EQ(stored["payment_reference_prefix"].toString(), "SCH");
    // True only for a row that holds null: a missing row or column would be undefined and fail
    // here.
    EXPECT_TRUE(stored["bank_name"].isNull());
}

TEST(BillingSettings, StoredRanksInOrderAndRemovalRenumbers)
{
    SettingsFixture f;
    // Inserted as 3, 1, 2, so the order shown has to come from the ranks.
    f.addRule(3, 20);
    f.addRule(1, 0);
    f.addRule(2, 10);
    f.open();
    EXPECT_EQ(f.ladderTexts(), (QStringList{"1st child No discount", "2nd child 10% off", "3rd child 20% off"}));

    // Index 1 is rank 2 with 10%. Once it is gone, the old rank 3 moves up and keeps its 20%, so
    // the ranks still run from 1 without a gap.
    f.click("billingLadderRemove_1");
    EXPECT_TRUE(waitUntil([&] { return f.ladderTexts().size() == 2; }));
    EXPECT_EQ(f.ladderTexts(), (QStringList{"1st child No discount", "2nd child 20% off"}));
    EXPECT_EQ(f.find<QWidget>("billingLadderRemove_0"), nullptr); // the first rank stays
    f.saveAndWait();
    // Exactly two rows: the save also has to delete the old rank 3, not just overwrite ranks 1 and
    // 2.
    EXPECT_EQ(f.storedRules(), (Rules{{1, 0}, {2, 20}}));
}

TEST(BillingSettings, SixRanksAtMostAndNamesInBothLanguages)
{
    SettingsFixture f;
    f.open();
    auto *add = f.get<QPushButton>("billingAddRank");
    // The proposed ladder has three ranks, so two clicks make five and the button stays enabled;
    // the third click makes six and disables it.
    f.click("billingAddRank");
    f.click("billingAddRank");
    EXPECT_TRUE(add->isEnabled());
    f.click("billingAddRank");
    EXPECT_EQ(f.screen()->ladder().size(), 6);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(f.ladderTexts().last(), "6th child No discount");
    // Index 5 is the sixth rank; with five left, one can be added again.
    f.click("billingLadderRemove_5");
    EXPECT_TRUE(waitUntil([&] { return add->isEnabled(); }));

    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    QStringList names;
    // The names are made from the number alone, so 11 can be tried although the form stops at 6.
    // It takes "de" and not the "ste" of 1, so the last digit does not decide.
    for (int rank : {1, 2, 3, 4, 11})
        names << BillingSettingsScreen::rankName(rank, *af);
    EXPECT_EQ(names, (QStringList{"1ste kind", "2de kind", "3de kind", "4de kind", "11de kind"}));
}

TEST(BillingSettings, TextsAreTrimmedAndThePrefixUpperCased)
{
    struct Row {
        QString prefix;
        QString bankName;
        QString storedPrefix;
        // A JSON value and not a string, so that null and an empty text stay different.
        QJsonValue storedBank;
    };
    SettingsFixture f;
    f.open();
    // Both rows go through the same form. The second therefore also has to replace what the first
    // stored: blank texts turn ABC back into SCH and FNB into null.
    for (const Row &row : {Row{" abc ", "  FNB ", "ABC", "FNB"}, Row{"   ", "   ", "SCH", QJsonValue::Null}}) {
        f.type("billingReferencePrefix", row.prefix);
        f.type("billingBankName", row.bankName);
        f.saveAndWait();
        const QJsonObject stored = f.storedSettings();
        EXPECT_EQ(stored["payment_reference_prefix"].toString(), row.storedPrefix) << row.prefix.toStdString();
        EXPECT_EQ(stored["bank_name"], row.storedBank) << row.bankName.toStdString();
        // The form keeps what was typed.
        EXPECT_EQ(f.get<QLineEdit>("billingReferencePrefix")->text(), row.prefix);
    }
}

TEST(BillingSettings, StoredValuesOutsideTheChoicesSurviveASave)
{
    SettingsFixture f;
    // Written straight to the table, because the form's own choices do not include such values.
    serviceInsert("billing_settings",
                  {{"school_id", f.school.schoolId},
                   {"due_day", 31},
                   {"grace_period_days", 4},
                   {"bank_account_holder", "Sunshine Trust"}});
    f.addRule(1, 0);
    f.addRule(2, 12.5);
    f.open();
    EXPECT_EQ(f.combo("billingDueDay")->currentText(), "31");
    EXPECT_EQ(f.combo("billingGrace")->currentText(), "4 days");
    EXPECT_EQ(f.ladderTexts(), (QStringList{"1st child No discount", "2nd child 12.5% off"}));
    // Edits one rank and nothing else, so the 31, the 4 and the 12.5 have to be written back just
    // as they were read.
    f.choose("billingLadderDiscount_0", "5% off");
    f.saveAndWait();
    const QJsonObject stored = f.storedSettings();
    EXPECT_EQ(stored["due_day"].toInt(), 31);
    EXPECT_EQ(stored["grace_period_days"].toInt(), 4);
    EXPECT_EQ(stored["bank_account_holder"].toString(), "Sunshine Trust");
    EXPECT_EQ(f.storedRules(), (Rules{{1, 5}, {2, 12.5}}));
}

TEST(BillingSettings, SavingWaitsForTheRules)
{
    // Stands for a slow read: the rules below wait for its timeout, and it is not started until
    // the test wants them.
    auto gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    AppTestScope::Options options;
    options.overrides.push_back(siblingDiscountRulesProvider.overrideWith(
        [gate](platform::state::Ref) -> QCoro::Task<QList<SiblingDiscountRule>> {
            co_await qCoro(gate.get(), &QTimer::timeout);
            co_return QList<SiblingDiscountRule>{SiblingDiscountRule("r1", 1, 0), SiblingDiscountRule("r2", 2, 25)};
        }));
    SettingsFixture f(options);
    runTask(authNotifierProvider.notifier(f.scope.container())
                ->signInWithEmail(f.school.staff.email, f.school.staff.password));
    f.waitFor(QStringLiteral("/home"));
    f.router->push(QStringLiteral("/billing/settings"));
    // The settings arrive and the form shows; the rules have not.
    ASSERT_TRUE(waitUntil(
        [&] { return f.find<QComboBox>("billingDueDay") && f.find<QComboBox>("billingDueDay")->isVisible(); }));
    // Saving now would store a ladder that was never read, so both save buttons stay disabled.
    EXPECT_FALSE(f.get<QPushButton>("billingSaveSettings")->isEnabled());
    EXPECT_FALSE(f.get<QPushButton>("billingSettingsBarSave")->isEnabled());

    // Fires on the next turn of the event loop, so the rules arrive during the wait below.
    gate->start(0);
    ASSERT_TRUE(waitUntil([&] { return f.screen()->isLoaded(); }));
    EXPECT_TRUE(f.get<QPushButton>("billingSaveSettings")->isEnabled());
    // The 25% comes from the delayed rules; the proposed ladder would have shown 10% and a third
    // rank.
    EXPECT_EQ(f.ladderTexts(), (QStringList{"1st child No discount", "2nd child 25% off"}));
}

// A read that fails shows its error and a retry, never the defaults: saved,
// they would replace the stored bank details, prefix and ladder.
TEST(BillingSettings, AFailedReadShowsItsErrorAndARetryNeverTheDefaults)
{
    // One read fails at a time while the other answers, so either failure alone has to keep the
    // form back.
    for (const QString &failing : {QStringLiteral("billing_settings"), QStringLiteral("sibling_discount_rules")}) {
        SCOPED_TRACE(failing.toStdString());
        auto transport = std::make_shared<RewritingTransport>();
        // Shared with the lambda, so the test can bring the table back after the transport is in
        // use.
        auto down = std::make_shared<bool>(true);
        transport->answer =
            [down,
             failing](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            // Only reads of this one table fail; other requests, the later save among them, are
            // sent on.
            if (*down && RewritingTransport::isTable(request, "GET", failing))
                return RewritingTransport::jsonResponse(503, R"({"message":"unavailable"})");
            return std::nullopt;
        };
        AppTestScope::Options options;
        options.transport = transport;
        SettingsFixture f(options);
        // Each value differs from its default (3 for 7, KID for SCH, a bank name for none, and 50%
        // below for 10%), so defaults that slipped in would be noticed.
        serviceInsert("billing_settings",
                      {{"school_id", f.school.schoolId},
                       {"due_day", 3},
                       {"payment_reference_prefix", "KID"},
                       {"bank_name", "First Bank"}});
        f.addRule(1, 0);
        f.addRule(2, 50);
        runTask(authNotifierProvider.notifier(f.scope.container())
                    ->signInWithEmail(f.school.staff.email, f.school.staff.password));
        f.waitFor(QStringLiteral("/home"));
        f.router->push(QStringLiteral("/billing/settings"));
        ASSERT_TRUE(waitUntil([&] {
            auto *retry = f.find<QPushButton>("billingSettingsErrorRetry");
            // The button may be missing or still hidden while the read runs, so both are checked.
            return retry && retry->isVisible();
        }));
        EXPECT_TRUE(f.get<QLabel>("billingSettingsError")->text().contains("unavailable"));
        EXPECT_FALSE(f.get<QPushButton>("billingSaveSettings")->isVisible());
        EXPECT_FALSE(f.get<QPushButton>("billingSettingsBarSave")->isVisible());
        EXPECT_FALSE(f.screen()->isLoaded());

        *down = false;
        f.click(QStringLiteral("billingSettingsErrorRetry"));
        ASSERT_TRUE(waitUntil([&] { return f.screen()->isLoaded(); }));
        EXPECT_EQ(f.combo("billingDueDay")->currentText(), "3");
        EXPECT_EQ(f.get<QLineEdit>("billingBankName")->text(), "First Bank");
        // Changes only the due day, from 3 to 5; the prefix, the bank name and the ladder have to
        // come out of the save as they were read after the retry.
        f.choose(QStringLiteral("billingDueDay"), QStringLiteral("5"));
        f.saveAndWait();
        const QJsonObject stored = f.storedSettings();
        EXPECT_EQ(stored["due_day"].toInt(), 5);
        EXPECT_EQ(stored["payment_reference_prefix"].toString(), "KID");
        EXPECT_EQ(stored["bank_name"].toString(), "First Bank");
        EXPECT_EQ(f.storedRules(), (Rules{{1, 0}, {2, 50}}));
    }
}
