/*
 * Holds the form for a class's plan of one week, fills it from a stored row and saves it in a
 * coroutine that may outlast the week shown or the widget. load() fills the fields and sets the
 * week, so it has to come before save(), which sends what draft() reads back and then takes in the
 * stored row. edits_ grows with the user's changes; comparing it with its value at the last fill
 * or at the press of the save button decides whether an arriving row may replace the fields.
 * savingWeeks_ keeps the saves of different weeks apart.
 */
#include "app/features/weekly_content/weekly_content_editor.h"

#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/weekly_content/child_of_the_week_card.h"
#include "app/features/weekly_content/chip_list_editor.h"
#include "app/features/weekly_content/weekly_content_providers.h"
#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/section_card.h"
#include "platform/ui/window_host.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

// The planner's own refusal, shown after "Exception: " as the system's own
// failures are.
class NoSchoolContext : public platform::core::ZumbelError {
public:
    using ZumbelError::ZumbelError;
};

// Two absent plans are the same; an absent one differs from any present one.
bool sameRow(const std::optional<WeeklyContent> &a, const std::optional<WeeklyContent> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->id() == b->id() && a->toUpsertMap() == b->toUpsertMap();
}

} // namespace

WeeklyContentEditor::WeeklyContentEditor(platform::state::ProviderContainer &container, QString classId,
                                         QWidget *parent)
    : QWidget(parent), container_(&container), classId_(std::move(classId))
{
    setObjectName(QStringLiteral("weeklyContentEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 32);
    column->setSpacing(14);

    childCard_ = new ChildOfTheWeekCard(container, classId_, this);
    column->addWidget(childCard_);
    connect(childCard_, &ChildOfTheWeekCard::childChanged, this,
            [this](const std::optional<QString> &id) { childOfTheWeekId_ = id; });

    auto *theme = section(QStringLiteral("weeklyThemeSection"), QStringLiteral("nature"), QColor(0xFF4CAF50));
    theme_ = new QLineEdit(theme);
    theme_->setObjectName(QStringLiteral("weeklyThemeField"));
    theme->contentLayout()->addWidget(theme_);
    themeDescription_ = new platform::ui::AutoGrowTextEdit(theme, 1, 2);
    themeDescription_->setObjectName(QStringLiteral("weeklyThemeDescriptionField"));
    theme->contentLayout()->addWidget(themeDescription_);
    column->addWidget(theme);

    // The order of the calls below is the order on screen and in sections_.
    const auto listSection = [&](const QString &name, const QString &icon, const QColor &accent) {
        auto *card = section(name + QStringLiteral("Section"), icon, accent);
        auto *editor = new ChipListEditor(name, card);
        card->contentLayout()->addWidget(editor);
        column->addWidget(card);
        return editor;
    };
    songs_ = listSection(QStringLiteral("weeklySongs"), QStringLiteral("music_note"), QColor(0xFFE91E63));
    books_ = listSection(QStringLiteral("weeklyBooks"), QStringLiteral("menu_book"), QColor(0xFF2196F3));
    activities_ = listSection(QStringLiteral("weeklyActivities"), QStringLiteral("sports_handball"),
                              QColor(0xFFFF9800));
    goals_ = listSection(QStringLiteral("weeklyGoals"), QStringLiteral("stars"), QColor(0xFF9C27B0));
    // Each editor gets its own emitted list straight back. Connected before the counter below, so
    // items() is already up to date when that runs.
    for (ChipListEditor *editor : {songs_, books_, activities_, goals_})
        connect(editor, &ChipListEditor::itemsChanged, editor, &ChipListEditor::setItems);

    auto *notes = section(QStringLiteral("weeklyNotesSection"), QStringLiteral("notes"), QColor(0xFF607D8B));
    notes_ = new platform::ui::AutoGrowTextEdit(notes, 1, 3);
    notes_->setObjectName(QStringLiteral("weeklyNotesField"));
    notes->contentLayout()->addWidget(notes_);
    column->addWidget(notes);

    saveButton_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, this);
    saveButton_->setObjectName(QStringLiteral("weeklySaveButton"));
    saveButton_->setMinimumHeight(48);
    column->addWidget(saveButton_);
    column->addStretch();
    // The task is dropped: a QCoro task starts at once and runs on without its handle.
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    // load() sets off the same signals as the user, so changes made while filling_ is set are not
    // counted.
    const auto changed = [this] {
        if (!filling_)
            ++edits_;
    };
    connect(childCard_, &ChildOfTheWeekCard::childChanged, this, changed);
    connect(theme_, &QLineEdit::textChanged, this, changed);
    connect(themeDescription_, &QPlainTextEdit::textChanged, this, changed);
    connect(notes_, &QPlainTextEdit::textChanged, this, changed);
    for (ChipListEditor *editor : {songs_, books_, activities_, goals_}) {
        connect(editor, &ChipListEditor::itemsChanged, this, changed);
        // Text typed but not yet added counts as well, so follow() does not wipe it.
        connect(editor->field(), &QLineEdit::textChanged, this, changed);
    }
    retext();
}

platform::ui::SectionCard *WeeklyContentEditor::section(const QString &name, const QString &icon, const QColor &accent)
{
    auto *card = new platform::ui::SectionCard(QString(), this);
    card->setObjectName(name);
    card->setIconName(icon, accent);
    card->contentLayout()->setSpacing(10);
    sections_.append(card);
    return card;
}

void WeeklyContentEditor::retext()
{
    const auto texts = AppLocalizations::of(this);
    // One title for each section, in the order in which the constructor calls section(). A section
    // added or moved there needs the same change here, or the titles shift.
    const QStringList titles{QStringLiteral("weeklyTheme"),         QStringLiteral("weeklySongs"),
                             QStringLiteral("weeklyBooks"),         QStringLiteral("weeklyActivities"),
                             QStringLiteral("weeklyLearningGoals"), QStringLiteral("weeklyNotes")};
    for (int i = 0; i < sections_.size() && i < titles.size(); ++i)
        sections_[i]->setTitle(texts->text(titles[i]));
    theme_->setPlaceholderText(texts->text(QStringLiteral("weeklyThemeHint")));
    themeDescription_->setPlaceholderText(texts->text(QStringLiteral("weeklyThemeDescriptionHint")));
    songs_->setHint(texts->text(QStringLiteral("weeklyAddSong")));
    books_->setHint(texts->text(QStringLiteral("weeklyAddBook")));
    activities_->setHint(texts->text(QStringLiteral("weeklyAddActivity")));
    goals_->setHint(texts->text(QStringLiteral("weeklyAddLearningGoal")));
    notes_->setPlaceholderText(texts->text(QStringLiteral("weeklyNotesHint")));
    platform::ui::setButtonText(saveButton_, texts->text(QStringLiteral("weeklySaveWeek")));
    saveButton_->setIcon(KitIcons::icon(QStringLiteral("save"), 20, KitColors::of(this).onBrand));
}

void WeeklyContentEditor::load(const QDate &weekStart, const std::optional<WeeklyContent> &plan)
{
    weekStart_ = weekStart;
    plan_ = plan;
    filling_ = true;
    // Resets the flag on every way out; left set, later typing would not count and an arriving row
    // would overwrite it.
    const auto filled = qScopeGuard([this] { filling_ = false; });
    theme_->setText(plan ? plan->theme().value_or(QString()) : QString());
    themeDescription_->setPlainText(plan ? plan->themeDescription().value_or(QString()) : QString());
    notes_->setPlainText(plan ? plan->notes().value_or(QString()) : QString());
    songs_->setItems(plan ? plan->songs() : QStringList());
    books_->setItems(plan ? plan->books() : QStringList());
    activities_->setItems(plan ? plan->activities() : QStringList());
    goals_->setItems(plan ? plan->learningGoals() : QStringList());
    for (ChipListEditor *editor : {songs_, books_, activities_, goals_})
        editor->clearField();
    // setSelectedId() sends no childChanged, so the id is set here as well as on the card.
    childOfTheWeekId_ = plan ? plan->childOfTheWeekId() : std::nullopt;
    childCard_->setSelectedId(childOfTheWeekId_);
    editsAtLoad_ = edits_;
    // weekStart_ may have changed, and with it the answer of isSaving().
    showSaving();
}

void WeeklyContentEditor::follow(const QDate &weekStart, const std::optional<WeeklyContent> &plan)
{
    if (weekStart != weekStart_ || sameRow(plan, plan_))
        return;
    // Once the fields were typed in, only plan_ is replaced: the next save then carries the new
    // row's id, school and author with the typed text. editsAtLoad_ stays, so the fields still
    // count as typed in.
    if (edits_ == editsAtLoad_)
        load(weekStart, plan);
    else
        plan_ = plan;
}

WeeklyContent::Fields WeeklyContentEditor::draft() const
{
    WeeklyContent::Fields f;
    // Empty for a week that has no stored plan yet.
    f.id = plan_ ? plan_->id() : QString();
    f.classId = classId_;
    f.weekStart = weekStart_;
    // Stored as empty text, not as absent values.
    f.theme = theme_->text().trimmed();
    f.themeDescription = themeDescription_->toPlainText().trimmed();
    f.notes = notes_->toPlainText().trimmed();
    f.songs = songs_->items();
    f.books = books_->items();
    f.activities = activities_->items();
    f.learningGoals = goals_->items();
    f.childOfTheWeekId = childOfTheWeekId_;
    return f;
}

void WeeklyContentEditor::showSaving()
{
    // While week A is being saved the button is busy; a move to week B frees it, and a return to A
    // shows it busy again until that save ends.
    saveButton_->setBusy(isSaving());
}

// What is needed after a wait is read before the first one, since by then the widget may be gone
// or show another week. Later access to the editor goes through action or sameWeek() rather than
// this.
QCoro::Task<void> WeeklyContentEditor::save()
{
    // One save per week at a time; a save of another week runs beside it.
    if (isSaving())
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    const QDate week = weekStart_;
    savingWeeks_.insert(week);
    showSaving();
    // The week's save ends with the action, whatever happens to it.
    const auto ended = qScopeGuard([&action, week] {
        // ended is declared after action and so destroyed before it, while action can still be
        // used. It runs on success and failure alike, so the week's mark is taken off either way.
        action.forWidget([week](WeeklyContentEditor &editor) {
            editor.savingWeeks_.remove(week);
            editor.showSaving();
        });
    });
    // What was typed in a list and not added belongs to the plan too.
    for (ChipListEditor *editor : {songs_, books_, activities_, goals_})
        editor->add();
    const auto texts = AppLocalizations::of(this);
    const std::optional<WeeklyContent> loaded = plan_;
    const QString classId = classId_;
    // What the editor holds now, bound to its week: a week change while
    // waiting clears the fields, not this save.
    WeeklyContent::Fields fields = draft();
    // Read after the add() calls above, which raise the count themselves: a pending text counts
    // twice, for the cleared field and for the changed list.
    const quint64 editsAtPress = edits_;
    // The editor of the week saved, while it shows it; none while another week is shown.
    const auto sameWeek = [&action, week]() -> WeeklyContentEditor * {
        auto *editor = action.widget();
        return editor && editor->weekStart_ == week ? editor : nullptr;
    };
    QString failure;
    try {
        auto waitForUser = container_->future(currentUserProvider);
        const std::optional<AppUser> user = co_await std::move(waitForUser);
        // A stored plan keeps its school and creator whoever saves it; a new one takes both from
        // the current user. With no user, or one without a school, a new plan is refused below
        // before anything is sent.
        const QString schoolId = loaded ? loaded->schoolId()
                                        : (user ? user->schoolId().value_or(QString()) : QString());
        const QString author = loaded ? loaded->createdBy() : (user ? user->id() : QString());
        if (schoolId.isEmpty() || author.isEmpty())
            throw NoSchoolContext(texts->text(QStringLiteral("weeklyNoSchoolContext")));
        fields.schoolId = schoolId;
        fields.createdBy = author;
        auto notifier = weeklyContentNotifierProvider(classId).notifier(platform::state::alive(action.container()));
        // Drawn before sending, so it tells the order in which saves were sent, not answered. If
        // save 7 is sent before save 8 but answered after it, 7 is not the newest and leaves the
        // fields alone.
        const quint64 order = WeeklyContentNotifier::nextSave();
        auto saving = notifier->save(WeeklyContent(fields), order);
        const WeeklyContent stored = co_await std::move(saving);
        // A planner opened again since this one closed may hold the class's
        // plan in a notifier of its own; a save of the week sent later and
        // answered first is newer than this one.
        bool newest = true;
        action.forData([&](platform::state::ProviderContainer &container) {
            const auto &provider = weeklyContentNotifierProvider(classId);
            // With no notifier for the class in the container there is nothing newer to ask about,
            // and newest stays true.
            if (!container.exists(provider))
                return;
            auto current = provider.notifier(container);
            if (current != notifier)
                current->saved(week, stored, order);
            newest = current->newest(week, order);
        });
        if (auto *editor = sameWeek()) {
            // Shown again since, the week shows what was saved rather than a
            // read that may be older; typed since, the typing stays and only
            // the stored row is taken.
            if (!newest) {
                // The newer save's row is already the week's.
            } else if (editor->edits_ == std::max(editsAtPress, editor->editsAtLoad_)) {
                // Pressed at count 5 and answered at 5, the form is refilled; one more change
                // makes it 6 and the typing stays. After a move to another week and back, load()
                // may have set editsAtLoad_ to 9; with edits_ still 9, the larger of 5 and 9
                // matches and the form is refilled.
                editor->load(week, stored);
            } else {
                // After a first save this brings in the row's id, so the next save does not start
                // from an empty one.
                editor->plan_ = stored;
            }
            if (auto *host = platform::ui::WindowHost::of(editor))
                host->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("weeklySaved"))));
        }
    } catch (const NoSchoolContext &error) {
        failure = QStringLiteral("Exception: ") + error.message();
    } catch (...) {
        failure = failureText(*texts, std::current_exception());
    }
    // After a week change or once the editor is gone, sameWeek() gives null and no message is
    // shown.
    if (auto *editor = sameWeek(); editor && !failure.isEmpty())
        if (auto *host = platform::ui::WindowHost::of(editor))
            host->showMessage(
                platform::ui::MessageBarRequest(texts->format(QStringLiteral("calendarError"), {{"error", failure}})));
}

void WeeklyContentEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Change events can arrive while the constructor still runs. saveButton_ is null at first and
    // is the last widget made, so once it is set, the widgets retext() touches exist.
    if (saveButton_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange))
        retext();
}

} // namespace zumbel

#include "moc_weekly_content_editor.cpp"
