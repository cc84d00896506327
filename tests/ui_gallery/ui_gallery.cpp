// Renders the kit's components in both themes and both languages and saves
// screenshots, for looking at them: zumbel_ui_gallery <output folder>.
#include "app/l10n/app_localizations_scope.h"
#include "app/l10n/locale_notifier.h"
#include "app/l10n/locale_resolution.h"
#include "platform/prefs/preferences_store.h"
#include "platform/ui/async_view.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/badge.h"
#include "platform/ui/bottom_navigation_bar.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/counter_tile.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/navigation_rail.h"
#include "platform/ui/navigation_tile.h"
#include "platform/ui/network_image_view.h"
#include "platform/ui/search_field.h"
#include "platform/ui/section_card.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_prompt_dialog.h"
#include "platform/ui/time_picker.h"
#include "platform/ui/window_host.h"
#include "shared/avatar_crop_dialog.h"
#include "shared/shared_preferences_provider.h"
#include "shared/shimmer_list.h"
#include "shared/theme_mode_notifier.h"
#include "shared/zumbel_avatar.h"
#include "shared/zumbel_empty_state.h"
#include "shared/zumbel_theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>

using namespace zumbel;
using namespace zumbel::platform::ui;

namespace {

// Runs a nested event loop for ms milliseconds, so that posted events, layout, painting, timers
// and animation steps get their turn without app.exec(). Whatever takes longer than the wait is
// photographed in the state it has reached by then.
void settle(int ms = 60)
{
    QEventLoop loop;
    // The timer can fire only once exec() below is running, so the quit can't come too early and
    // be lost.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Drives a coroutine to its end from plain code and hands back its value. A wrapper coroutine
// awaits the task and stores the result through a pointer to a local, while the loop below keeps
// delivering the events the task needs to resume. The call returns only when a value has been
// stored, so the task has to be able to finish from events on this thread alone.
template<typename T>
T runSync(QCoro::Task<T> task)
{
    // An optional serves both as the result slot and as the finished flag, and it spares T a
    // default constructor. T does have to be copyable for the return.
    std::optional<T> out;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, whereas captures would live in the lambda object and be tied to its
    // lifetime.
    auto wrap = [](QCoro::Task<T> t, std::optional<T> *into) -> QCoro::Task<void> { *into = co_await std::move(t); };
    auto running = wrap(std::move(task), &out);
    // A task that completes without suspending has filled the slot already, and the loop is then
    // skipped. Otherwise each pass handles pending events for up to 10 ms and looks again.
    while (!out)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return *out;
}

// The counterpart of runSync for tasks without a result: there is no value to test for, so a
// separate flag, set after the co_await, tells the loop to stop.
void runVoid(QCoro::Task<void> task)
{
    bool done = false;
    auto wrap = [](QCoro::Task<void> t, bool *flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    };
    auto running = wrap(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns a label without a parent, and the layout it is added to gives it one. The role is a
// dynamic property set before the label is shown, because Qt style sheets don't look at property
// selectors again by themselves when a property changes later.
QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("textRole", QStringLiteral("titleLarge"));
    return label;
}

// The order of entries matters, as callers select by position: 0 is home, 1 is school, 2 is the
// calendar. The labels are fixed in the language of l at the time of the call, so each page asks
// for a new list.
QList<NavigationDestination> destinations(const AppLocalizations &l)
{
    return {{QStringLiteral("home"), QStringLiteral("home"), l.text(QStringLiteral("navHome"))},
            {QStringLiteral("school"), QStringLiteral("school"), l.text(QStringLiteral("navClasses"))},
            {QStringLiteral("calendar_today"), QStringLiteral("calendar_month"), l.text(QStringLiteral("navCalendar"))},
            {QStringLiteral("campaign"), QStringLiteral("campaign"), l.text(QStringLiteral("navNotices"))},
            {QStringLiteral("photo_library"), QStringLiteral("photo_library"), l.text(QStringLiteral("navPhotos"))},
            {QStringLiteral("person_outline"), QStringLiteral("person"), l.text(QStringLiteral("navProfile"))}};
}

// The page of components, texts from l.
QWidget *componentsPage(const AppLocalizations &l)
{
    // The page has no parent here; main passes it to the window host. From left to right it holds
    // an extended rail, a compact rail and the body, which has the only stretch factor and so
    // takes the width the rails leave.
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *rail = new NavigationRail;
    rail->setDestinations(destinations(l));
    rail->setSelectedIndex(2);
    rail->setExtended(true);
    auto *brand = new QLabel(QStringLiteral("Zumbel"));
    brand->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; padding-left: 20px;"));
    rail->setHeader(brand);
    outer->addWidget(rail);
    // The same destinations again without a header and without the extended flag, with another
    // entry selected, so both forms of the rail can be compared in one picture.
    auto *compact = new NavigationRail;
    compact->setDestinations(destinations(l));
    compact->setSelectedIndex(0);
    outer->addWidget(compact);

    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    outer->addWidget(body, 1);

    // Column 1: buttons, fields, chips.
    auto *col1 = new QVBoxLayout;
    col1->setSpacing(10);
    col1->addWidget(heading(l.text(QStringLiteral("appTitle"))));
    auto *title = new QLabel(l.text(QStringLiteral("signInSubtitle")));
    title->setProperty("textRole", QStringLiteral("bodyMedium"));
    col1->addWidget(title);
    auto *filled = new QPushButton(l.text(QStringLiteral("signIn")));
    filled->setProperty("variant", QStringLiteral("filled"));
    col1->addWidget(filled);
    auto *outlined = new QPushButton(l.text(QStringLiteral("signOut")));
    outlined->setProperty("variant", QStringLiteral("outlined"));
    col1->addWidget(outlined);
    auto *row = new QHBoxLayout;
    auto *text = new QPushButton(l.text(QStringLiteral("forgotPassword")));
    text->setProperty("variant", QStringLiteral("text"));
    row->addWidget(text);
    col1->addLayout(row);
    // The previous row already belongs to col1, so the pointer can be reused for the next one.
    row = new QHBoxLayout;
    auto *destructive = new QPushButton(l.text(QStringLiteral("delete")));
    destructive->setProperty("variant", QStringLiteral("destructive"));
    row->addWidget(destructive);
    auto *busy = new BusyButton(l.text(QStringLiteral("updatePassword")));
    busy->setMinimumWidth(160);
    row->addWidget(busy);
    // The zero timer runs at the next turn of the event loop, which is the settle() inside the
    // first save(), when the page is already in its window. Passing busy as the context drops the
    // call if the button is destroyed before that.
    QTimer::singleShot(0, busy, [busy] { busy->setBusy(true); });
    col1->addLayout(row);
    auto *disabled = new QPushButton(l.text(QStringLiteral("createAccount")));
    disabled->setProperty("variant", QStringLiteral("filled"));
    disabled->setEnabled(false);
    col1->addWidget(disabled);
    auto *email = new QLineEdit;
    email->setPlaceholderText(l.text(QStringLiteral("emailAddress")));
    col1->addWidget(email);
    auto *filledField = new QLineEdit(QStringLiteral("thandi@school.example"));
    col1->addWidget(filledField);
    auto *error = new QLineEdit(QStringLiteral("thandi"));
    error->setProperty("error", true);
    col1->addWidget(error);
    auto *errorText = new QLabel(l.text(QStringLiteral("enterValidEmail")));
    // This colour is written into the label and doesn't follow the theme, so it is the same in the
    // light and dark pictures.
    errorText->setStyleSheet(QStringLiteral("color: #E79A9A; font-size: 12px;"));
    col1->addWidget(errorText);
    auto *search = new SearchField;
    search->setPlaceholderText(l.text(QStringLiteral("school")));
    search->setText(QStringLiteral("Ava"));
    col1->addWidget(search);
    auto *notes = new AutoGrowTextEdit(nullptr, 1, 4);
    notes->setPlainText(QStringLiteral("Slept well.\nAte all of her lunch."));
    col1->addWidget(notes);
    // The ReTap mode concerns taps, and nothing is tapped here. This group and the scrolling one
    // below differ in the pictures by their options and arrangement.
    auto *choice = new ChoiceChips(ChoiceChips::ReTap::Clears);
    choice->setOptions(
        {ChipOption(QStringLiteral("light"), l.text(QStringLiteral("themeLight")), QStringLiteral("light_mode")),
         ChipOption(QStringLiteral("system"), l.text(QStringLiteral("themeSystem"))),
         ChipOption(QStringLiteral("dark"), l.text(QStringLiteral("themeDark")), QStringLiteral("dark_mode"))});
    choice->setSelected(QStringLiteral("dark"));
    col1->addWidget(choice);
    auto *multi = new MultiSelectChips;
    multi->setOptions({ChipOption(QStringLiteral("a"), QStringLiteral("Nappies")),
                       ChipOption(QStringLiteral("b"), QStringLiteral("Wipes")),
                       ChipOption(QStringLiteral("c"), QStringLiteral("Sunscreen")),
                       ChipOption(QStringLiteral("d"), QStringLiteral("Spare clothes")),
                       ChipOption(QStringLiteral("e"), QStringLiteral("Formula")),
                       ChipOption(QStringLiteral("f"), QStringLiteral("Lunch/snacks"))});
    // Selection goes by the option's value, not its label: b and e mark Wipes and Formula.
    multi->setSelected({QStringLiteral("b"), QStringLiteral("e")});
    col1->addWidget(multi);
    auto *scrollRow = new ChoiceChips(ChoiceChips::ReTap::Keeps, ChipGroup::Arrangement::ScrollRow);
    // Fourteen dated chips give the scrolling row plenty to hold. The value is the bare day number
    // and the label comes from the page's locale: i = 3 gives the value 3 and, in English, the
    // label Fri 3, as 3 May 2024 was a Friday. The selection below must therefore name 3, not the
    // label.
    QList<ChipOption> days;
    for (int i = 1; i <= 14; ++i)
        days.append(ChipOption(QString::number(i), l.locale().toString(QDate(2024, 5, i), QStringLiteral("ddd d"))));
    scrollRow->setOptions(days);
    scrollRow->setSelected(QStringLiteral("3"));
    col1->addWidget(scrollRow);
    col1->addStretch(1);
    grid->addLayout(col1, 0, 0);

    // Column 2: cards, tiles, pills, counters, calendar.
    auto *col2 = new QVBoxLayout;
    col2->setSpacing(10);
    auto *card = new SectionCard(l.text(QStringLiteral("personalInformation")));
    card->setIconName(QStringLiteral("person"));
    auto *edit = new QPushButton(l.text(QStringLiteral("changePassword")));
    edit->setProperty("variant", QStringLiteral("text"));
    card->setTrailing(edit);
    auto *pills = new QHBoxLayout;
    pills->addWidget(new StatusPill(QStringLiteral("Present"), QColor(0x4C, 0xAF, 0x50)));
    pills->addWidget(new StatusPill(QStringLiteral("Absent"), QColor(0xE5, 0x48, 0x4D)));
    auto *solid = new StatusPill(QStringLiteral("Overdue"), QColor(0xF5, 0x9E, 0x0B));
    solid->setSolid(true);
    pills->addWidget(solid);
    auto *badge = new Badge;
    badge->setCount(3);
    pills->addWidget(badge);
    auto *many = new Badge;
    // A three-digit count beside the one-digit badge shows how the badge copes with a long number.
    many->setCount(120);
    pills->addWidget(many);
    pills->addStretch(1);
    card->contentLayout()->addLayout(pills);
    auto *avatars = new QHBoxLayout;
    avatars->addWidget(
        new ZumbelAvatar(std::nullopt, QStringLiteral("TM"), 36, true, QStringLiteral("user"), QStringLiteral("u")));
    avatars->addWidget(new ZumbelAvatar(std::nullopt, QStringLiteral("AB"), 22));
    avatars->addWidget(new ZumbelAvatar(std::nullopt, QStringLiteral("K"), 16));
    avatars->addStretch(1);
    card->contentLayout()->addLayout(avatars);
    col2->addWidget(card);
    auto *tile = new NavigationTile(l.text(QStringLiteral("changePassword")));
    tile->setSubtitle(l.text(QStringLiteral("updateAccountPassword")));
    tile->setIconName(QStringLiteral("lock"));
    col2->addWidget(tile);
    auto *tile2 = new NavigationTile(l.text(QStringLiteral("navNotices")));
    tile2->setIconName(QStringLiteral("campaign"), QColor(0xF5, 0x9E, 0x0B));
    tile2->setBadgeCount(5);
    col2->addWidget(tile2);
    auto *counters = new QHBoxLayout;
    auto *wet = new CounterTile(QStringLiteral("Wet"));
    wet->setIconName(QStringLiteral("water_drop"));
    wet->setValue(2);
    counters->addWidget(wet);
    // Left without an icon or a value on purpose of contrast: it shows the tile's defaults next to
    // the filled one.
    auto *dry = new CounterTile(QStringLiteral("Dry"));
    counters->addWidget(dry);
    col2->addLayout(counters);
    auto *sunscreen = new SwitchRow(QStringLiteral("Sunscreen applied"));
    sunscreen->setChecked(true);
    col2->addWidget(sunscreen);
    auto *consent = new SwitchRow(QStringLiteral("Photo Consent"));
    consent->setSubtitle(QStringLiteral("Parent consents to photos of this child"));
    consent->setIconName(QStringLiteral("photo_camera"));
    consent->setDividerBelow(true);
    col2->addWidget(consent);
    // Selection and markers use fixed dates, so they don't shift with the day of the run. The
    // marked days carry one, two, one and three colours, and the 15th is both marked and selected,
    // which shows the two together.
    auto *calendar = new MonthCalendar;
    calendar->setSelectedDate(QDate(2024, 5, 15));
    calendar->setMarkers(
        {{QDate(2024, 5, 1), {QColor(0xE5, 0x48, 0x4D)}},
         {QDate(2024, 5, 10), {QColor(0x3B, 0x82, 0xF6), QColor(0xF5, 0x9E, 0x0B)}},
         {QDate(2024, 5, 15), {QColor(0x3B, 0x82, 0xF6)}},
         {QDate(2024, 5, 22), {QColor(0xEC, 0x48, 0x99), QColor(0x3B, 0x82, 0xF6), QColor(0xF5, 0x9E, 0x0B)}}});
    col2->addWidget(calendar);
    col2->addStretch(1);
    grid->addLayout(col2, 0, 1);

    // Column 3: placeholders, empty state, images, async view.
    auto *col3 = new QVBoxLayout;
    col3->setSpacing(10);
    col3->addWidget(new ShimmerList(3, 56, 10));
    auto *images = new QHBoxLayout;
    // This view never gets a URL, so it stays in its state before any image.
    auto *placeholder = new NetworkImageView;
    placeholder->setFixedSize(96, 96);
    placeholder->setCornerRadius(16);
    placeholder->setPlaceholderIcon(QStringLiteral("image"));
    images->addWidget(placeholder);
    auto *broken = new NetworkImageView;
    broken->setFixedSize(96, 96);
    broken->setCornerRadius(16);
    // The address is on the local machine, at a port where normally nothing listens, so the load
    // fails without needing a network.
    broken->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/none.png")));
    images->addWidget(broken);
    images->addStretch(1);
    col3->addLayout(images);
    auto *empty = new ZumbelEmptyState(QStringLiteral("child_care"), l.text(QStringLiteral("almostThere")),
                                       l.text(QStringLiteral("waitingExplanation2")),
                                       l.text(QStringLiteral("createAccount")), [] {});
    col3->addWidget(empty);
    auto *async = new AsyncView;
    async->setFixedHeight(120);
    // The callback does nothing, since the gallery only draws the error state and nobody presses
    // retry.
    async->setOnRetry([] {});
    async->showError(l.text(QStringLiteral("somethingWentWrong")));
    col3->addWidget(async);
    col3->addStretch(1);
    grid->addLayout(col3, 0, 2);
    // Equal stretch factors share the spare width evenly among the three columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

// Builds a new set of widgets on each call. The stacked picture has two sheets open at once, and a
// widget can have only one parent, so they can't share their content.
QWidget *sheetRows(const AppLocalizations &l)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 4, 24, 24);
    column->addWidget(heading(l.text(QStringLiteral("changePassword"))));
    auto *a = new QLineEdit;
    a->setPlaceholderText(l.text(QStringLiteral("newPassword")));
    column->addWidget(a);
    auto *b = new QLineEdit;
    b->setPlaceholderText(l.text(QStringLiteral("confirmNewPassword")));
    column->addWidget(b);
    auto *save = new QPushButton(l.text(QStringLiteral("updatePassword")));
    save->setProperty("variant", QStringLiteral("filled"));
    column->addWidget(save);
    column->addStretch(1);
    return content;
}

// Waits first, so that what the caller has just shown or changed is laid out and painted. grab()
// then renders the host with its child widgets; a separate top-level window would not appear in
// it. The .png ending selects the image format, and a picture of the same name from an earlier run
// is overwritten.
void save(QWidget *host, const QString &dir, const QString &name)
{
    settle();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    host->grab().save(path);
    std::cout << path.toStdString() << "\n";
}

} // namespace

// Sets up preferences and a provider container, then walks through two languages and two themes.
// Each of the four combinations gets its own window and ten pictures, and one picture of the
// bottom bar follows, 41 in all. Steps run strictly in sequence: show something, save it, dismiss
// it, so that it doesn't stay in the next picture. A missing folder argument ends the run with
// code 2.
int main(int argc, char **argv)
{
    // Has to come before QApplication, which loads the platform plugin in its constructor. The
    // offscreen plugin needs no display; a platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has been built, because its constructor takes Qt's own options,
    // such as -platform, out of argc and argv.
    if (argc < 2) {
        std::cerr << "usage: zumbel_ui_gallery <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Preferences and cached images go to fresh folders, so settings from earlier runs can't
    // change the pictures. Both are declared before the container and the windows, so they are
    // destroyed, and their folders removed, after them.
    QTemporaryDir prefsDir;
    QTemporaryDir cacheDir;
    NetworkImageView::setCacheDirectory(cacheDir.path());
    // Opening is asynchronous, but the override below needs the finished store, hence runSync.
    auto store = runSync(platform::prefs::PreferencesStore::open(prefsDir.path()));
    platform::state::ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store)});

    // The order is en light, en dark, af light, af dark. The bottom bar picture after the loops
    // depends on the last of these.
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("af")}) {
        for (const bool dark : {false, true}) {
            // Language and theme are both completely set before the window and its scopes exist,
            // so the page is built directly in the final state.
            runVoid(localeProvider.notifier(container)->setLocale(lang));
            runVoid(themeModeProvider.notifier(container)->setMode(dark ? ThemeMode::Dark : ThemeMode::Light));
            // A new window for each combination. It lives on the stack, so the end of the pass
            // destroys it together with the scopes, which are its children, while the container
            // they use lives on.
            WindowHost host;
            host.resize(1360, 960);
            auto *theme = new ZumbelThemeScope(container, &host);
            Q_UNUSED(theme);
            auto *texts = new AppLocalizationsScope(container, &host);
            // Read once and used for every text of this pass, which is sound because the language
            // changes only at the start of the next one.
            const auto l = texts->current();
            host.setContent(componentsPage(*l));
            host.show();
            // Makes the file names distinct: af with dark gives af_dark, and so
            // components_af_dark.png.
            const QString tag = lang + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
            save(&host, out, QStringLiteral("components_") + tag);

            MessageBarRequest bar(l->text(QStringLiteral("passwordResetSent")));
            host.showMessage(bar);
            save(&host, out, QStringLiteral("message_bar_") + tag);
            MessageBarRequest fixed(l->text(QStringLiteral("pleaseSelectDateOfBirth")));
            fixed.floating = false;
            host.showMessage(fixed);
            save(&host, out, QStringLiteral("message_bar_fixed_") + tag);
            // Removes the bar before the modals, or it could show up in their pictures.
            host.hideMessage();

            SheetOptions content;
            // Showing a sheet yields a task that is kept but not awaited. Waiting for it here
            // would block, as nobody is there to answer; the picture is taken while it is still
            // pending.
            auto sheet = ModalSheet::show<QString>(&host, sheetRows(*l), content);
            save(&host, out, QStringLiteral("sheet_content_") + tag);
            // The first sheet is still open here, so this one lies on top of it. The initial
            // fraction of 0.7 lies between the limits 0.4 and 0.95. dismissAllModals() then clears
            // both at once.
            SheetOptions fraction;
            fraction.height = SheetOptions::Height::Fraction;
            fraction.initialFraction = 0.7;
            fraction.minFraction = 0.4;
            fraction.maxFraction = 0.95;
            auto stacked = ModalSheet::show<QString>(&host, sheetRows(*l), fraction);
            save(&host, out, QStringLiteral("sheet_stacked_fraction_") + tag);
            host.dismissAllModals();

            ConfirmRequest confirm;
            confirm.title = l->text(QStringLiteral("deleteAccount"));
            confirm.message = l->text(QStringLiteral("deleteAccountWarning"));
            confirm.confirmLabel = l->text(QStringLiteral("delete"));
            confirm.confirmStyle = ActionStyle::Destructive;
            // Kept pending like the sheets; so are the prompt and the two pickers below.
            auto asking = ConfirmDialog::ask(&host, confirm);
            save(&host, out, QStringLiteral("confirm_") + tag);
            host.dismissAllModals();

            TextPromptRequest prompt;
            prompt.title = l->text(QStringLiteral("inviteCode"));
            prompt.label = l->text(QStringLiteral("inviteCode"));
            prompt.hint = l->text(QStringLiteral("inviteCodeHint"));
            prompt.confirmLabel = l->text(QStringLiteral("ok"));
            auto prompting = TextPromptDialog::ask(&host, prompt);
            save(&host, out, QStringLiteral("prompt_") + tag);
            host.dismissAllModals();

            auto time = TimePicker::pick(&host, QTime(14, 5));
            save(&host, out, QStringLiteral("time_picker_") + tag);
            host.dismissAllModals();
            // The chosen day lies inside the allowed range, 2020 to 2030, and like the time above
            // it is fixed, so that runs can be compared.
            auto date = DatePicker::pick(&host, QDate(2024, 5, 15), QDate(2020, 1, 1), QDate(2030, 12, 31));
            save(&host, out, QStringLiteral("date_picker_") + tag);
            host.dismissAllModals();

            // A new QImage has undefined pixels, so the gradient is painted over the whole area
            // first. The circle has a radius of 150 around the centre, spanning 300 to 600 across
            // and 150 to 450 down; a shifted or distorted crop is easy to see on it.
            QImage photo(900, 600, QImage::Format_RGB32);
            QPainter p(&photo);
            QLinearGradient g(0, 0, 900, 600);
            g.setColorAt(0, QColor(0x9D, 0xC4, 0x9C));
            g.setColorAt(1, QColor(0x3B, 0x82, 0xF6));
            p.fillRect(photo.rect(), g);
            p.setBrush(QColor(0xF5, 0xC4, 0x30));
            p.drawEllipse(QPoint(450, 300), 150, 150);
            // The painter stays in scope until the end of the pass, so it has to release the image
            // explicitly before the dialog receives it.
            p.end();
            auto *crop = new AvatarCropDialog(&host, photo);
            // open() returns at once, unlike exec(), so the picture can be taken while the dialog
            // is up.
            crop->open();
            save(&host, out, QStringLiteral("avatar_crop_") + tag);
            host.dismissAllModals();
            // Lets events queued by the dismissal run while the host still exists.
            settle(20);
        }
    }
    // The narrow layout's bottom bar.
    WindowHost narrow;
    narrow.resize(600, 200);
    new ZumbelThemeScope(container, &narrow);
    auto *texts = new AppLocalizationsScope(container, &narrow);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The stretch takes up the free height and pushes the bar to the bottom edge; the zero margins
    // let it reach the sides.
    column->addStretch(1);
    auto *bar = new BottomNavigationBar;
    bar->setDestinations(destinations(*texts->current()));
    bar->setSelectedIndex(1);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    narrow.setContent(page);
    narrow.show();
    save(&narrow, out, QStringLiteral("bottom_bar_af_dark"));
    return 0;
}
