// The text catalogues, plurals, the language choice and its resolution.
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/app_localizations_scope.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "platform/prefs/preferences_store.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/window_host.h"
#include "shared/shared_preferences_provider.h"
#include "tests/support/run_task.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zumbel;
using platform::state::ProviderContainer;
using test::runTask;
using test::waitUntil;

namespace {

// Gathers the names inside braces as a set, so neither order nor repetition counts: "{count} of
// {total}" and "{total}: {count}" give equal sets. The pattern takes ASCII letters only, so a name
// with a digit or underscore, such as "{item_1}", is not collected.
QSet<QString> placeholders(const QString &text)
{
    QSet<QString> names;
    auto it = QRegularExpression(QStringLiteral("\\{([a-zA-Z]+)\\}")).globalMatch(text);
    while (it.hasNext())
        names.insert(it.next().captured(1));
    return names;
}

// English leads: its keys drive the loop and its value's type picks the branch. keys() comes back
// sorted, so the order of entries within a catalogue plays no part in the comparison.
TEST(AppLocalizations, BothCataloguesHoldTheSameKeysOfTheSameKind)
{
    const QJsonObject en = loadCatalogue(QStringLiteral("en"));
    const QJsonObject af = loadCatalogue(QStringLiteral("af"));
    // Two empty catalogues would compare equal and leave the loop nothing to check, so an empty
    // one ends the test here.
    ASSERT_FALSE(en.isEmpty());
    EXPECT_EQ(en.keys(), af.keys());
    for (const QString &key : en.keys()) {
        SCOPED_TRACE(key.toStdString());
        const QJsonValue e = en.value(key);
        const QJsonValue a = af.value(key);
        // The branch below looks at the English value alone and reads the Afrikaans one the same
        // way, so the kinds must agree first. A key missing in Afrikaans yields an undefined value
        // and stops the test here, under the key named by the trace.
        ASSERT_EQ(e.type(), a.type());
        if (e.isObject()) {
            // Plural texts: exactly "one" and "other", with the same placeholders.
            EXPECT_EQ(e.toObject().keys(), (QStringList{QStringLiteral("one"), QStringLiteral("other")}));
            EXPECT_EQ(a.toObject().keys(), (QStringList{QStringLiteral("one"), QStringLiteral("other")}));
            for (const auto *form : {"one", "other"}) {
                EXPECT_FALSE(a.toObject().value(QLatin1String(form)).toString().isEmpty());
                // Forms are compared pairwise: if the English "one" uses {count} and the Afrikaans
                // "one" leaves it out, this fails even when both "other" forms agree.
                EXPECT_EQ(placeholders(e.toObject().value(QLatin1String(form)).toString()),
                          placeholders(a.toObject().value(QLatin1String(form)).toString()));
            }
        } else {
            // Rules out numbers, arrays and the like. Testing the English value is enough, as the
            // types were matched above.
            ASSERT_TRUE(e.isString());
            EXPECT_FALSE(e.toString().isEmpty());
            EXPECT_FALSE(a.toString().isEmpty());
            EXPECT_EQ(placeholders(e.toString()), placeholders(a.toString()));
        }
    }
}

// The kit doubles "&" for the widgets that would take it for a shortcut mark;
// a catalogue holds it as users read it, so a doubled one would show twice.
TEST(AppLocalizations, TextsHoldTheirAmpersandsAsUsersReadThem)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("af")}) {
        const QJsonObject catalogue = loadCatalogue(language);
        ASSERT_FALSE(catalogue.isEmpty());
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            // Puts both kinds of entry into one list, two texts for a plural and one for a plain
            // string, so a single check covers them.
            const QStringList texts = it.value().isObject()
                ? QStringList{it.value()[QStringLiteral("one")].toString(),
                              it.value()[QStringLiteral("other")].toString()}
                : QStringList{it.value().toString()};
            for (const QString &text : texts)
                EXPECT_FALSE(text.contains(QStringLiteral("&&")))
                    << language.toStdString() << ": " << it.key().toStdString();
        }
    }
}

// Pins which count takes which form: in both languages 1 takes "one", while 0 and 2 take "other".
// childCount yields just the noun, whereas pendingSync also puts the number into the text.
TEST(AppLocalizations, PluralsAndSharedTexts)
{
    struct Row {
        const char *lang;
        qint64 count;
        const char *child;
        const char *pending;
    };
    const Row rows[] = {
        {"en", 0, "children", "0 changes pending sync"},
        {"en", 1, "child", "1 change pending sync"},
        {"en", 2, "children", "2 changes pending sync"},
        {"af", 0, "kinders", "0 veranderinge wag vir sinkronisering"},
        {"af", 1, "kind", "1 verandering wag vir sinkronisering"},
        {"af", 2, "kinders", "2 veranderinge wag vir sinkronisering"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + std::to_string(r.count));
        const auto l = lookupAppLocalizations(QLatin1String(r.lang));
        EXPECT_EQ(l->plural(QStringLiteral("childCount"), r.count), QString::fromUtf8(r.child));
        EXPECT_EQ(l->plural(QStringLiteral("pendingSync"), r.count), QString::fromUtf8(r.pending));
    }
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    const auto af = lookupAppLocalizations(QStringLiteral("af"));
    EXPECT_EQ(en->localeName(), QStringLiteral("en"));
    EXPECT_EQ(af->localeName(), QStringLiteral("af"));
    EXPECT_EQ(en->remove(), QStringLiteral("Remove"));
    EXPECT_EQ(af->remove(), QStringLiteral("Verwyder"));
    EXPECT_EQ(en->allergies(), QStringLiteral("Allergies"));
    EXPECT_EQ(af->allergies(), QStringLiteral("Allergieë"));
    // The toolkit's own texts must follow the catalogue's language too, and so must the QLocale
    // handed over with them.
    EXPECT_EQ(af->kitTexts().cancel, QStringLiteral("Kanselleer"));
    EXPECT_EQ(af->kitTexts().locale.language(), QLocale::Afrikaans);
}

// Looking up a language without a catalogue throws instead of falling back; the fallback belongs
// to resolveLanguage. The delegate, in contrast, can be asked beforehand through isSupported.
TEST(AppLocalizations, UnsupportedLanguageFailsWithTheGeneratorsMessage)
{
    try {
        lookupAppLocalizations(QStringLiteral("de"));
        // Reached only if the lookup returned; FAIL records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const platform::core::ZumbelError &e) {
        // Only the beginning of the message is fixed, up to the space after the full stop, so the
        // wording that follows may change freely.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"de\". ")));
    }
    const AppLocalizationsDelegate &delegate = AppLocalizations::delegate;
    // Support is decided by language and not by region: en_ZA counts as English, and af_NA below
    // loads the "af" catalogue. The C locale counts as no supported language.
    EXPECT_TRUE(delegate.isSupported(QLocale(QStringLiteral("en_ZA"))));
    EXPECT_TRUE(delegate.isSupported(QLocale(QStringLiteral("af"))));
    EXPECT_FALSE(delegate.isSupported(QLocale(QStringLiteral("de_DE"))));
    EXPECT_FALSE(delegate.isSupported(QLocale::c()));
    EXPECT_EQ(delegate.load(QLocale(QStringLiteral("af_NA")))->localeName(), QStringLiteral("af"));
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

// With no choice, the first supported system language wins, whatever its region and whether
// written with "-" or "_": for de-DE, en-GB the German is passed over and "en" results. If nothing
// matches, or the list is empty, the answer is "af". A stored "fr" also gives "af" although the
// system asks for English, so an unsupported choice does not fall through to the system list.
TEST(LocaleResolution, ChoiceAndSystemLanguagesTable)
{
    struct Row {
        const char *name;
        // nullopt stands for no choice made, which means following the system.
        std::optional<QString> chosen;
        QStringList system;
        const char *shown;
    };
    const Row rows[] = {
        {"system English", std::nullopt, {QStringLiteral("en-US")}, "en"},
        {"system English, South Africa", std::nullopt, {QStringLiteral("en_ZA")}, "en"},
        {"system Afrikaans", std::nullopt, {QStringLiteral("af-ZA"), QStringLiteral("en-GB")}, "af"},
        {"system German only", std::nullopt, {QStringLiteral("de-DE")}, "af"},
        {"German then English", std::nullopt, {QStringLiteral("de-DE"), QStringLiteral("en-GB")}, "en"},
        {"C locale", std::nullopt, {QStringLiteral("C")}, "af"},
        {"no system languages", std::nullopt, {}, "af"},
        {"chosen English over Afrikaans system", QStringLiteral("en"), {QStringLiteral("af-ZA")}, "en"},
        {"chosen Afrikaans over English system", QStringLiteral("af"), {QStringLiteral("en-US")}, "af"},
        {"stored unsupported code", QStringLiteral("fr"), {QStringLiteral("en-US")}, "af"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(resolveLanguage(r.chosen, r.system), QLatin1String(r.shown));
    }
}

class LocaleNotifierTest : public ::testing::Test {
protected:
    // Opens the store on the fixture's folder, so a later call within the same test finds what an
    // earlier one saved.
    SharedPreferences openStore() { return runTask(platform::prefs::PreferencesStore::open(dir.path())); }
    // Each test gets its own fixture and so its own folder. As a member it outlives the stores and
    // containers that are local to a test body.
    QTemporaryDir dir;
};

// An empty stored string reads as no choice, the same as a missing entry. An unknown code such as
// "xx" is passed on unchanged: the notifier does not validate it, and resolveLanguage deals with
// it later.
TEST_F(LocaleNotifierTest, StoredChoiceAndFollowingTheSystem)
{
    struct Row {
        std::optional<QString> stored;
        std::optional<QString> state;
    };
    for (const Row &r :
         {Row{std::nullopt, std::nullopt}, Row{QString(), std::nullopt},
          Row{QStringLiteral("af"), QStringLiteral("af")}, Row{QStringLiteral("xx"), QStringLiteral("xx")}}) {
        auto store = openStore();
        // The rows share one folder, so a row without a value has to remove the entry or it would
        // see what an earlier row left.
        if (r.stored)
            runTask(store->setString(LocaleNotifier::preferenceKey(), *r.stored));
        else
            runTask(store->remove(LocaleNotifier::preferenceKey()));
        // The container is built after the entry is written, and anew for each row, so
        // localeProvider starts from this row's stored value.
        ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store)});
        EXPECT_EQ(container.read(localeProvider), r.state);
    }
}

// The two blocks play two runs of the application: store and container go at the end of the first,
// and the second opens the same folder again.
TEST_F(LocaleNotifierTest, ChoosingEnglishSurvivesARestartAndFollowingTheSystemRemovesTheEntry)
{
    {
        auto store = openStore();
        // The system prefers Afrikaans, so English texts can come only from the user's choice.
        ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store),
                                     systemLanguagesProvider.overrideWithValue({QStringLiteral("af-ZA")})});
        EXPECT_EQ(container.read(appLocalizationsProvider)->localeName(), QStringLiteral("af"));
        runTask(localeProvider.notifier(container)->setLocale(QStringLiteral("en")));
        EXPECT_EQ(container.read(appLocalizationsProvider)->localeName(), QStringLiteral("en"));
        EXPECT_EQ(store->getString(LocaleNotifier::preferenceKey()), std::optional<QString>(QStringLiteral("en")));
    }
    {
        auto store = openStore();
        ProviderContainer restarted({sharedPreferencesProvider.overrideWithValue(store),
                                     systemLanguagesProvider.overrideWithValue({QStringLiteral("af-ZA")})});
        EXPECT_EQ(restarted.read(appLocalizationsProvider)->localeName(), QStringLiteral("en"));
        runTask(localeProvider.notifier(restarted)->setLocale(std::nullopt));
        // Following the system is stored as the absence of the entry, not as an empty value.
        EXPECT_FALSE(store->containsKey(LocaleNotifier::preferenceKey()));
        EXPECT_EQ(restarted.read(appLocalizationsProvider)->localeName(), QStringLiteral("af"));
    }
}

// Changes the language while a dialog waits for its answer. The button found before the change
// must itself show the new text, so reopening the dialog would not satisfy this test.
TEST_F(LocaleNotifierTest, SwitchingLanguageRelabelsAnOpenDialogAndTheWindowsTexts)
{
    auto store = openStore();
    ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store),
                                 systemLanguagesProvider.overrideWithValue({QStringLiteral("en-GB")})});
    platform::ui::WindowHost host;
    host.resize(600, 400);
    host.show();
    // From here on the host takes its texts from the container's language, as the next line
    // confirms.
    new AppLocalizationsScope(container, &host);
    EXPECT_EQ(host.texts().cancel, QStringLiteral("Cancel"));
    auto *content = new QWidget;
    host.setContent(content);
    EXPECT_EQ(AppLocalizations::of(content)->localeName(), QStringLiteral("en"));

    platform::ui::ConfirmRequest request;
    request.title = QStringLiteral("Sign out");
    request.confirmLabel = QStringLiteral("Sign out");
    // The task is kept and not awaited yet, because it finishes only when the dialog is answered.
    // The dialog is already up when ask returns, so its button can be looked up straight away.
    auto asking = platform::ui::ConfirmDialog::ask(&host, request);
    auto *cancel = host.findChild<QPushButton *>(QStringLiteral("confirmCancel"));
    ASSERT_NE(cancel, nullptr);
    // The request sets a title and a confirm label but none for cancelling, so this text comes
    // from the host and can follow the language.
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    runTask(localeProvider.notifier(container)->setLocale(QStringLiteral("af")));
    // The new label may arrive a little after setLocale has finished, hence the wait instead of a
    // direct comparison.
    ASSERT_TRUE(waitUntil([&] { return cancel->text() == QStringLiteral("Kanselleer"); }));
    EXPECT_EQ(AppLocalizations::of(content)->localeName(), QStringLiteral("af"));
    EXPECT_EQ(host.texts().locale.language(), QLocale::Afrikaans);
    // Dismissing the dialog is what lets the pending task finish, and it counts as a refusal. It
    // must come before runTask, which waits for that answer.
    host.dismissAllModals();
    EXPECT_FALSE(runTask(std::move(asking)));
}

} // namespace
