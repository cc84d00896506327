/*
 * Lets one child's day be edited in a modal sheet and saved. values_ is the working copy that the
 * section controls write into, while params_.log is the stored day it is compared with; notes stay
 * in their fields until values() gathers them. render() takes in newer stored days through
 * follow() and then decides which sections show. The save button and the moves to a neighbour run
 * saveData() first and leave only when it returns true. When another day has to be shown, the
 * sections are rebuilt, since their controls take their values only when built.
 */
#include "app/features/daily_log/child_log_editor.h"

#include "app/core/widgets/error_bar.h"
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/daily_log/child_log_header.h"
#include "app/features/daily_log/child_log_save.h"
#include "app/features/daily_log/child_log_sections.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/daily_log/day_change_text.h"
#include "app/features/daily_log/log_entry_rows.h"
#include "app/features/daily_log/medical_alert_banner.h"
#include "app/features/daily_log/supply_request_button.h"
#include "app/features/school/school_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/choice_boxes.h"
#include "platform/ui/counter_tile.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;

namespace {

QPushButton *addButton(const QString &name, const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    platform::ui::setButtonText(button, label);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    const QColor green = daily_log_palette::green();
    button->setIcon(platform::ui::KitIcons::icon(QStringLiteral("add"), 18, green.darker(130)));
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; color: %2;"
                                         " padding: 6px 12px; font-weight: 600; background: transparent; }")
                              .arg(green.name(), green.darker(130).name()));
    return button;
}

// A section of timed entries: one row per record, then its add button. A
// row finds its record by its own place among the rows, so removing one row
// never moves another row's values.
template<typename Row, typename Session>
LogSection *entrySection(QWidget *parent, const QString &name, const QString &title, const QString &addName,
                         const QString &addLabel, QList<Session> &sessions, std::function<Session()> make)
{
    // The rows edit sessions in place through the reference, so the list must outlive the section.
    // When its contents are replaced from outside, the section has to be built anew, or rows and
    // records no longer match by position.
    auto *section = new LogSection(name, title, parent);
    auto *holder = new QWidget(section);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    section->addContent(holder);
    // Shared, because the slots each hold a copy of the pointer and must all see the same order of
    // rows.
    auto rows = std::make_shared<QList<Row *>>();
    const auto addRow = [holder, layout, rows, &sessions](const Session &session) {
        auto *row = new Row(session, holder);
        layout->addWidget(row);
        rows->append(row);
        // The place is looked up at the time of the change. With rows A, B and C, removing B moves
        // C to 1, and C's next change goes to sessions[1].
        QObject::connect(row, &Row::changed, holder,
                         [rows, &sessions, row](const Session &record) { sessions[rows->indexOf(row)] = record; });
        QObject::connect(row, &SessionRow::removeRequested, holder, [rows, &sessions, row] {
            // The record goes first, while the row can still be looked up; after removeOne() its
            // index would be -1. The row is the sender of this signal, so it is hidden now and
            // deleted later, from the event loop.
            sessions.removeAt(rows->indexOf(row));
            rows->removeOne(row);
            row->hide();
            row->deleteLater();
        });
    };
    for (const Session &session : sessions)
        addRow(session);
    auto *add = addButton(addName, addLabel, section);
    QObject::connect(add, &QPushButton::clicked, holder, [addRow, &sessions, make] {
        // Record first, then row, so both end up at the same last index.
        sessions << make();
        addRow(sessions.last());
    });
    section->addContent(add);
    return section;
}

// The day as stored, with what was changed in the editor while its save ran
// (from sent to now) laid over it: those changes were never part of the save.
ChildLogValues madeOver(const ChildLogValues &stored, const ChildLogValues &sent, const ChildLogValues &now)
{
    // If pottyPees was sent as 2, is now 3 and is stored as 5, the result is 3; had it stayed at
    // 2, the result would be the stored 5.
    ChildLogValues v = stored;
    const auto take = [&](auto ChildLogValues::*field) {
        if (now.*field != sent.*field)
            v.*field = now.*field;
    };
    // A field left out of this list would lose what was changed during the save. The lists of
    // sleeps, nappies and milks count as one field each: one changed entry takes over the whole
    // list.
    take(&ChildLogValues::isPresent);
    take(&ChildLogValues::mood);
    take(&ChildLogValues::dayMood);
    take(&ChildLogValues::moodNotes);
    take(&ChildLogValues::dayMoodNotes);
    take(&ChildLogValues::breakfast);
    take(&ChildLogValues::morningSnack);
    take(&ChildLogValues::lunch);
    take(&ChildLogValues::afternoonSnack);
    take(&ChildLogValues::note);
    take(&ChildLogValues::pottyNotes);
    take(&ChildLogValues::accidentsNotes);
    take(&ChildLogValues::sleeps);
    take(&ChildLogValues::nappies);
    take(&ChildLogValues::milks);
    take(&ChildLogValues::nappyPees);
    take(&ChildLogValues::nappyPoos);
    take(&ChildLogValues::pottyPees);
    take(&ChildLogValues::pottyPoos);
    take(&ChildLogValues::pottyAccidents);
    take(&ChildLogValues::sunscreenApplied);
    return v;
}

} // namespace

// values_ is read from params_, since params has been moved from by then; params_ therefore has to
// be declared ahead of values_ in the class.
ChildLogEditor::ChildLogEditor(ProviderContainer &container, Params params, QWidget *parent)
    : QWidget(parent), container_(&container), watcher_(new ProviderWatcher(container, this, [this] { render(); })),
      params_(std::move(params)), values_(ChildLogValues::fromLog(params_.log)),
      scaffold_(this, {.title = SheetScaffoldOptions::Title::None, .margins = QMargins(16, 12, 16, 24), .spacing = 10})
{
    setObjectName(QStringLiteral("childLogEditor"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // These stay empty where there is no neighbour to go to; otherwise a move saves first.
    std::function<void()> onPrev, onNext;
    if (params_.onPrev)
        onPrev = [this] { saveAndNavigate(params_.onPrev); };
    if (params_.onNext)
        onNext = [this] { saveAndNavigate(params_.onNext); };
    header_ = new ChildLogSheetHandle(params_.child, onPrev, onNext, params_.position, params_.count, this);
    scaffold_.addAbove(header_);
    scaffold_.scrollArea()->setObjectName(QStringLiteral("childLogScroll"));
    scaffold_.form()->setObjectName(QStringLiteral("childLogBody"));
    list_ = scaffold_.column();

    // The sections come first: render() calls follow(), which reads the notes fields, and then
    // sets what is visible. The read of the stored day is not waited for, so the editor opens on
    // the log it was given.
    buildSections();
    readStoredDay();
    const auto c = ZumbelAdaptiveColors::of(this);
    setStyleSheet(QStringLiteral("QWidget#childLogEditor, QWidget#childLogBody, "
                                 "QScrollArea#childLogScroll { background: %1; }")
                      .arg(c.background.name()));
    render();
}

ChildLogEditor *ChildLogEditor::open(ProviderContainer &container, platform::ui::WindowHost *host, Params params)
{
    // Built inside the host so that it finds the theme; the sheet takes it over.
    auto *editor = new ChildLogEditor(container, std::move(params), host);
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.92;
    options.minFraction = 0.50;
    options.maxFraction = 0.97;
    options.showHandle = false;
    auto *sheet = new platform::ui::ModalSheet(host, editor, options);
    sheet->open();
    return editor;
}

// Builds what stays for the editor's lifetime. Only the part for a present child is replaced
// later, so the attendance buttons here need render() to follow values_.
void ChildLogEditor::buildSections()
{
    const auto texts = AppLocalizations::of(this);
    const auto t = [&](const char *key) { return texts->text(QString::fromLatin1(key)); };
    QWidget *body = scaffold_.form();

    // Made only when there is something to warn about; it is not updated afterwards.
    if (!params_.child.allergies().isEmpty() || !params_.child.conditions().isEmpty()) {
        banner_ = new MedicalAlertBanner(params_.child, body);
        list_->addWidget(banner_);
    }
    supply_ = new SupplyRequestButton(*container_, params_.child.id(), params_.child.schoolId(), body);
    supply_->hide();
    list_->addWidget(supply_);

    auto *attendance = new LogSection(QStringLiteral("attendanceSection"), t("dailyLogAttendance"), body);
    auto *choice = new QHBoxLayout();
    present_ = new AttendanceButton(QStringLiteral("attendancePresent"), t("dailyLogPresent"),
                                    QStringLiteral("check_circle"), daily_log_palette::green(), attendance);
    absent_ = new AttendanceButton(QStringLiteral("attendanceAbsent"), t("dailyLogAbsent"), QStringLiteral("cancel"),
                                   daily_log_palette::red(), attendance);
    choice->addWidget(present_, 1);
    choice->addWidget(absent_, 1);
    attendance->addContent(choice);
    list_->addWidget(attendance);
    connect(present_, &QPushButton::clicked, this, [this] {
        values_.isPresent = true;
        render();
    });
    // Marking a child absent only hides the sections. Their entries stay in values_, so a mistaken
    // tap loses nothing.
    connect(absent_, &QPushButton::clicked, this, [this] {
        values_.isPresent = false;
        render();
    });

    presentSections_ = buildPresentSections();
    list_->addWidget(presentSections_);

    save_ = scaffold_.addSubmit(
        QStringLiteral("childLogSave"), saving_, [this] { saveAndClose(); }, 48);
    platform::ui::setButtonText(save_, t("dailyLogSaveAndClose"));
    save_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("check"), 18, Qt::white));
}

// Builds the sections from values_ as it is now and points the section members at the new widgets.
// Controls get their value here only, and write back through their callbacks; a later change to
// values_ from elsewhere shows only after rebuildSections().
QWidget *ChildLogEditor::buildPresentSections()
{
    const auto texts = AppLocalizations::of(this);
    const auto t = [&](const char *key) { return texts->text(QString::fromLatin1(key)); };
    auto *p = new QWidget(scaffold_.form());
    p->setObjectName(QStringLiteral("presentSections"));
    auto *sections = new QVBoxLayout(p);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);

    arrivalMood_ = new LogSection(QStringLiteral("arrivalMoodSection"), t("dailyLogArrivalMood"), p);
    arrivalMood_->addContent(moodPicker(
        QStringLiteral("arrivalMood"), values_.mood, [this](std::optional<ArrivalMood> m) { values_.mood = m; },
        arrivalMood_));
    // Notes fields have no callback into values_; values() reads their text when it is needed.
    moodNotes_ = inlineNotesField(QStringLiteral("arrivalMoodNotes"), values_.moodNotes, t("dailyLogArrivalMoodHint"),
                                  arrivalMood_);
    arrivalMood_->addContent(moodNotes_);
    sections->addWidget(arrivalMood_);

    dayMood_ = new LogSection(QStringLiteral("dayMoodSection"), t("dailyLogDayMood"), p);
    dayMood_->addContent(moodPicker(
        QStringLiteral("dayMood"), values_.dayMood, [this](std::optional<ArrivalMood> m) { values_.dayMood = m; },
        dayMood_));
    dayMoodNotes_ = inlineNotesField(QStringLiteral("dayMoodNotes"), values_.dayMoodNotes, t("dailyLogDayMoodHint"),
                                     dayMood_);
    dayMood_->addContent(dayMoodNotes_);
    sections->addWidget(dayMood_);

    meals_ = new LogSection(QStringLiteral("mealsSection"), t("dailyLogMeals"), p);
    meals_->addContent(mealRow(
        QStringLiteral("breakfast"), t("mealBreakfast"), values_.breakfast,
        [this](std::optional<MealStatus> s) { values_.breakfast = s; }, meals_));
    meals_->addContent(mealRow(
        QStringLiteral("morningSnack"), t("mealMorningSnack"), values_.morningSnack,
        [this](std::optional<MealStatus> s) { values_.morningSnack = s; }, meals_));
    meals_->addContent(mealRow(
        QStringLiteral("lunch"), t("mealLunch"), values_.lunch,
        [this](std::optional<MealStatus> s) { values_.lunch = s; }, meals_));
    meals_->addContent(mealRow(
        QStringLiteral("afternoonSnack"), t("mealAfternoonSnack"), values_.afternoonSnack,
        [this](std::optional<MealStatus> s) { values_.afternoonSnack = s; }, meals_));
    sections->addWidget(meals_);

    // The section keeps a reference to this list inside values_. Assigning a new day to values_
    // leaves the reference valid but changes the records under the rows, hence the rebuild after
    // each such assignment.
    bottles_ = entrySection<MilkSessionRow, MilkSession>(p, QStringLiteral("bottlesSection"), t("dailyLogBottles"),
                                                         QStringLiteral("addMilk"), t("dailyLogAddMilk"), values_.milks,
                                                         [] { return newMilkSession(QTime::currentTime()); });
    naps_ = entrySection<SleepSessionRow, SleepSession>(
        p, QStringLiteral("napsSection"), t("dailyLogNaps"), QStringLiteral("addSleep"), t("dailyLogAddSleep"),
        values_.sleeps, [] { return newSleepSession(QTime::currentTime()); });
    nappies_ = entrySection<NappySessionRow, NappySession>(
        p, QStringLiteral("nappiesSection"), t("dailyLogNappyChanges"), QStringLiteral("addNappy"),
        t("dailyLogAddNappy"), values_.nappies, [] { return newNappySession(QTime::currentTime()); });
    sections->addWidget(bottles_);
    sections->addWidget(naps_);
    sections->addWidget(nappies_);

    potty_ = new LogSection(QStringLiteral("pottySection"), t("dailyLogPotty"), p);
    auto *counters = new QHBoxLayout();
    counters->addWidget(counterTile(
        QStringLiteral("pottyPees"), QStringLiteral("💧"), t("dailyLogPees"), values_.pottyPees,
        [this](int v) { values_.pottyPees = v; }, potty_));
    counters->addWidget(counterTile(
        QStringLiteral("pottyPoos"), QStringLiteral("💩"), t("dailyLogPoos"), values_.pottyPoos,
        [this](int v) { values_.pottyPoos = v; }, potty_));
    potty_->addContent(counters);
    pottyNotes_ = inlineNotesField(QStringLiteral("pottyNotes"), values_.pottyNotes, t("dailyLogPottyNotesHint"),
                                   potty_);
    potty_->addContent(pottyNotes_);
    sections->addWidget(potty_);

    accidents_ = new LogSection(QStringLiteral("accidentsSection"), t("dailyLogAccidents"), p);
    accidents_->addContent(counterTile(
        QStringLiteral("pottyAccidents"), QStringLiteral("🩲"), t("dailyLogSoiledClothes"), values_.pottyAccidents,
        [this](int v) { values_.pottyAccidents = v; }, accidents_));
    accidentsNotes_ = inlineNotesField(QStringLiteral("accidentsNotes"), values_.accidentsNotes,
                                       t("dailyLogAccidentNotesHint"), accidents_);
    accidents_->addContent(accidentsNotes_);
    sections->addWidget(accidents_);

    sunscreen_ = new LogSection(QStringLiteral("sunscreenSection"), t("dailyLogSunscreen"), p);
    auto *sunscreenRow = new platform::ui::SwitchRow(t("dailyLogSunscreenApplied"), sunscreen_);
    sunscreenRow->setObjectName(QStringLiteral("sunscreenApplied"));
    sunscreenRow->setContentsMargins(0, 0, 0, 0);
    sunscreenRow->setChecked(values_.sunscreenApplied);
    connect(sunscreenRow, &platform::ui::SwitchRow::toggled, this, [this](bool on) { values_.sunscreenApplied = on; });
    sunscreen_->addContent(sunscreenRow);
    sections->addWidget(sunscreen_);

    auto *noteSection = new LogSection(QStringLiteral("teacherNoteSection"), t("dailyLogTeacherNote"), p);
    auto *note = new platform::ui::AutoGrowTextEdit(noteSection, 1, 3);
    note->setObjectName(QStringLiteral("teacherNote"));
    note->setPlaceholderText(t("dailyLogTeacherNoteHint"));
    note->setPlainText(values_.note);
    const auto c = ZumbelAdaptiveColors::of(this);
    note->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                       "border-radius: 10px;"
                       " padding: 4px; color: %3; } QPlainTextEdit:focus { "
                       "border-color: %4; }")
            .arg(c.surface.name(), c.border.name(), c.textPrimary.name(), daily_log_palette::green().name()));
    note_ = note;
    noteSection->addContent(note);
    sections->addWidget(noteSection);
    return p;
}

// Takes over a newer stored day from the class list, but only where this cannot disturb the user:
// not during a save, not while another sheet lies on top, and not once something was edited. Until
// the list for this class and date has loaded it does nothing, since a missing entry would look
// like an empty day.
void ChildLogEditor::follow(const AsyncValue<QList<DailyLog>> &listed)
{
    // A save at work puts its own log into the list.
    if (saving_.isBusy() || listed.hasError() || !listed.hasValue() ||
        !classDailyLogNotifierProvider.notifier(*container_)->hasLoaded(params_.classId, params_.date.date()))
        return;
    // A sheet over the editor (a time or a type being chosen) answers a row
    // that must still be there.
    const auto *host = platform::ui::WindowHost::of(this);
    if (host && host->topModal() && host->topModal() != platform::ui::ModalEntry::enclosing(this))
        return;
    // Stays empty when the list has no log for the child; the editor then goes back to the values
    // of a day without one.
    std::optional<DailyLog> stored;
    for (const DailyLog &log : listed.value()) {
        if (log.childId() == params_.child.id()) {
            stored = log;
            break;
        }
    }
    // Once edited, what was typed stays, and so does what it was opened
    // with: the save sends only the fields changed from it, and the day as
    // stored keeps the rest.
    if (values() != ChildLogValues::fromLog(params_.log))
        return;
    // The base is replaced even if the values are equal, because the next save and the next check
    // for edits start from this log.
    params_.log = stored;
    if (ChildLogValues::fromLog(stored) == values_)
        return;
    values_ = ChildLogValues::fromLog(stored);
    // No render() here: the one that called goes on to set which of the new sections show.
    rebuildSections();
}

// Reads this one day from the repository and puts it into the class list. The editor's own fields
// are not written to, so follow() applies its checks to this day as to any other change.
QCoro::Task<void> ChildLogEditor::readStoredDay()
{
    platform::ui::WidgetAction action(this, *container_);
    // Copied out, because the editor may be gone when the read ends.
    const QString childId = params_.child.id();
    const QString classId = params_.classId;
    const QDate date = params_.date.date();
    auto repository = container_->read(dailyLogRepositoryProvider);
    // Belongs to the container, so after the wait it is used only once action.container() has
    // shown that this still exists.
    auto notifier = classDailyLogNotifierProvider.notifier(*container_);
    // A count of 4 here and 5 after the read, for example, means that the list was changed in
    // between, and the read is dropped.
    const quint64 listedBefore = notifier->changes();
    auto reading = repository->readDay(childId, date);
    const std::optional<DailyLog> stored = co_await std::move(reading);
    // Into the list it came from: the editor follows it there while nothing
    // was edited. A save or a load since the read began may hold a newer day
    // than the one read.
    if (!stored || !action.container() || notifier->changes() != listedBefore)
        co_return;
    // A log that names no class counts as one of this class; one that names another class does not
    // belong in this list.
    if (notifier->hasLoaded(classId, date) && stored->classId().value_or(classId) == classId)
        notifier->updateInList(*stored);
}

// Runs when a watched provider changes and on each attendance tap. follow() goes first, as it can
// replace the sections whose visibility is set below.
void ChildLogEditor::render()
{
    follow(watcher_->watch(classDailyLogNotifierProvider));
    // The last configuration read; none while it first loads or after a failure.
    std::optional<ClassLogConfig> config;
    const auto configValue = watcher_->watch(classLogConfigProvider(params_.classId));
    if (!configValue.hasError() && configValue.hasValue())
        config = configValue.value();
    const auto modules = watcher_->watch(schoolModulesProvider);
    const bool supplyRequests = modules.hasValue() && !modules.hasError() && modules.value().supplyRequests();

    supply_->setVisible(supplyRequests);
    present_->setSelected(values_.isPresent);
    absent_->setSelected(!values_.isPresent);
    presentSections_->setVisible(values_.isPresent);
    // Without a configuration, moods and meals show and the other optional sections stay hidden,
    // just as for a class that has no stored configuration.
    const bool moods = !config || config->trackMood();
    const bool meals = !config || config->trackMeals();
    arrivalMood_->setVisible(moods);
    dayMood_->setVisible(moods);
    meals_->setVisible(meals);
    bottles_->setVisible(config && config->trackMilk());
    naps_->setVisible(config && config->trackSleep());
    nappies_->setVisible(config && config->trackNappy());
    // One setting covers both potty and accidents.
    potty_->setVisible(config && config->trackPotty());
    accidents_->setVisible(config && config->trackPotty());
    sunscreen_->setVisible(config && config->trackSunscreen());
}

// The day as it stands on screen. Compare and send this, not values_, whose notes are those from
// the last rebuild.
ChildLogValues ChildLogEditor::values() const
{
    ChildLogValues v = values_;
    v.moodNotes = moodNotes_->text();
    v.dayMoodNotes = dayMoodNotes_->text();
    v.pottyNotes = pottyNotes_->text();
    v.accidentsNotes = accidentsNotes_->text();
    v.note = note_->toPlainText();
    return v;
}

// The sections are not locked here, which is why saveData() looks for changes made during the
// save.
void ChildLogEditor::showSaving(bool saving)
{
    header_->setSaving(saving);
    save_->setBusy(saving);
}

// Saves the day and returns true only when the editor may go. False covers a save already at work,
// a failure, and a stored day that differs from the choices made here; in the last case the editor
// shows that day. It loops as long as the controls were changed during the save.
QCoro::Task<bool> ChildLogEditor::saveData()
{
    platform::ui::WidgetAction action(this, *container_, saving_);
    if (!action.started())
        co_return false;
    ChildLogSave save{params_.child, params_.log, params_.classId, params_.date, values()};
    while (true) {
        // Copied before save is moved away; the comparisons after the wait need what was sent.
        const ChildLogValues sent = save.values;
        std::optional<DailyLogRepository::DayWrite> written;
        std::exception_ptr failure;
        try {
            auto saving = saveChildLog(container_, std::move(save));
            written = co_await std::move(saving);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            action.forWidget([&failure](ChildLogEditor &editor) {
                const auto texts = AppLocalizations::of(&editor);
                if (auto *host = platform::ui::WindowHost::of(&editor))
                    host->showMessage(platform::ui::MessageBarRequest(
                        texts->format(QStringLiteral("dailyLogErrorSaving"),
                                      {{QStringLiteral("error"), failureText(*texts, failure)}})));
            });
        if (!written)
            co_return false;
        if (dayChoices(written->kept).isEmpty() && written->presenceChanged) {
            // Stored beside a presence chosen elsewhere meanwhile: said here,
            // over the day as stored.
            action.forWidget([&written, &sent](ChildLogEditor &editor) {
                editor.showStored(written->log, sent);
                const auto texts = AppLocalizations::of(&editor);
                const QString key = *written->presenceChanged ? QStringLiteral("dayPresenceChangedPresent")
                                                              : QStringLiteral("dayPresenceChangedAbsent");
                if (auto *host = platform::ui::WindowHost::of(&editor))
                    host->showMessage(platform::ui::MessageBarRequest(
                        texts->format(key, {{QStringLiteral("child"), editor.params_.child.fullName()}})));
            });
            co_return false;
        }
        if (dayChoices(written->kept).isEmpty()) {
            // The controls stay live while a save runs: what was changed meanwhile
            // is saved over what was just stored before the editor goes.
            std::optional<ChildLogSave> again;
            action.forWidget([&written, &sent, &again](ChildLogEditor &editor) {
                // The day just stored becomes the base, so that a second save starts from it.
                // Example: 2 pees were sent and the counter went to 3 meanwhile; values() differs
                // from sent, and the loop saves the 3 over the stored 2.
                editor.params_.log = written->log;
                if (editor.values() != sent)
                    again = ChildLogSave{editor.params_.child, written->log, editor.params_.classId,
                                         editor.params_.date, editor.values()};
            });
            // Also reached when the editor is gone, since again is then never set.
            if (!again)
                co_return true;
            save = std::move(*again);
            continue;
        }
        // Another device's choice stayed: said here, and the editor shows the day
        // as stored, so that choosing again from it writes over it.
        action.forWidget([&written, &sent](ChildLogEditor &editor) {
            editor.showStored(written->log, sent);
            const QStringList lines = dayKeptLines(*AppLocalizations::of(&editor), editor.params_.child.fullName(),
                                                   dayChoices(written->kept));
            if (auto *host = platform::ui::WindowHost::of(&editor))
                host->showMessage(platform::ui::MessageBarRequest(lines.join(QLatin1Char('\n'))));
        });
        co_return false;
    }
}

// Makes a stored day the base and shows it. With sent, edits made since then stay on top; without
// it, the stored day replaces everything.
void ChildLogEditor::showStored(const DailyLog &stored, const std::optional<ChildLogValues> &sent)
{
    params_.log = stored;
    // values() has to be read before the rebuild, which deletes the notes fields it reads from.
    values_ = sent ? madeOver(ChildLogValues::fromLog(stored), *sent, values()) : ChildLogValues::fromLog(stored);
    rebuildSections();
    // Building hides none of the new sections, so attendance and the class's settings must be
    // applied again.
    render();
}

// Replaces the sections for a present child by ones built from values_. The old ones are deleted
// at once, so this must not be called from a signal of a control inside them.
void ChildLogEditor::rebuildSections()
{
    QWidget *old = presentSections_;
    presentSections_ = buildPresentSections();
    list_->insertWidget(list_->indexOf(old), presentSections_);
    delete old;
}

// On false the sheet stays open, with the message or the stored day that saveData() has shown.
QCoro::Task<void> ChildLogEditor::saveAndClose()
{
    platform::ui::WidgetAction action(this, *container_);
    auto saving = saveData();
    if (co_await std::move(saving))
        action.forWidget([](ChildLogEditor &editor) {
            if (auto *entry = platform::ui::ModalEntry::enclosing(&editor))
                entry->closeWith(true);
        });
}

// The parameter then arrives as a copy, so it can still be called after the editor it came from
// has been closed.
QCoro::Task<void> ChildLogEditor::saveAndNavigate(std::function<void()> then)
{
    platform::ui::WidgetAction action(this, *container_);
    auto saving = saveData();
    if (!co_await std::move(saving) || !action.widget())
        co_return;
    if (auto *entry = platform::ui::ModalEntry::enclosing(action.widget()))
        entry->closeWith(true);
    if (then)
        then();
}

} // namespace zumbel

#include "moc_child_log_editor.cpp"
