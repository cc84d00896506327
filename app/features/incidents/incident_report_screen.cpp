/*
 * Builds the report form once in the constructor and afterwards redraws it from the screen's
 * fields through render(). Click handlers change a field and call render() again, while text,
 * chips and the first aid switch keep their values in their own widgets until submit() collects
 * them. The pickers and the submission are coroutines that can outlive the screen, so each checks
 * that it still exists after waiting. A submission that fails after storing the incident leaves
 * its record in recorded_, which locks the main fields and goes along with the next press.
 */
#include "app/features/incidents/incident_report_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/children/children_providers.h"
#include "app/features/incidents/child_picker_sheet.h"
#include "app/features/incidents/incident_app_bar.h"
#include "app/features/incidents/incident_report_options.h"
#include "app/features/incidents/incident_row_format.h"
#include "app/features/incidents/incident_submission.h"
#include "app/features/incidents/involved_child_card.h"
#include "app/features/incidents/tappable_card.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/multi_select_chips.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/time_picker.h"
#include "platform/ui/window_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::WindowHost;

namespace {

// Adds an empty heading and registers it under its catalogue key; render() walks that hash to fill
// in text and style. A key used twice would replace the earlier entry and leave the first label
// without text.
QLabel *fieldLabel(QWidget *parent, QVBoxLayout *column, QHash<QString, QLabel *> &labels, const QString &key)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(QStringLiteral("label_") + key);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    column->addSpacing(20);
    column->addWidget(label);
    column->addSpacing(6);
    labels.insert(key, label);
    return label;
}

// Works like fieldLabel(), but marks the label with the "incidentHint" property, which render()
// reads to keep the text in normal case and give it the smaller secondary style.
QLabel *fieldHint(QWidget *parent, QVBoxLayout *column, QHash<QString, QLabel *> &labels, const QString &key)
{
    auto *hint = new platform::ui::TextLabel(parent);
    hint->setWordWrap(true);
    hint->setProperty("incidentHint", true);
    column->addWidget(hint);
    column->addSpacing(6);
    labels.insert(key, hint);
    return hint;
}

// Starts hidden and is not added to a layout here; the caller places it under its input, and
// render() shows it once validate() has set an error.
QLabel *errorLabel(QWidget *parent, const QString &name)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->hide();
    return label;
}

// A field row: leading icon, text, trailing icon.
TappableCard *fieldCard(QWidget *parent, const QString &name, QLabel *&lead, QLabel *&text, QLabel *&trail)
{
    // The three labels are children of the card, which owns them; the reference parameters only
    // let the caller keep pointers for filling them in render(). The middle label takes the
    // stretch, so the trailing icon sits at the right edge.
    auto *card = new TappableCard(parent);
    card->setObjectName(name);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    lead = new platform::ui::TextLabel(card);
    text = new platform::ui::TextLabel(card);
    text->setObjectName(name + QStringLiteral("Text"));
    trail = new platform::ui::TextLabel(card);
    row->addWidget(lead);
    row->addWidget(text, 1);
    row->addWidget(trail);
    return card;
}

} // namespace

// Creates the widgets in the order they appear, connects them, and only then renders. The time
// starts as the moment the form is opened, and a child id passed in arrives without a name, which
// render() looks up.
IncidentReportScreen::IncidentReportScreen(ProviderContainer &container, std::optional<QString> childId,
                                           QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      childId_(std::move(childId)), occurredAt_(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("incidentReportScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new IncidentAppBar(this);
    outer->addWidget(appBar_);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("incidentReportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(content);
    auto *body = new QWidget(content);
    // The form stops growing at 720 pixels; in a wider window the surrounding layout centres it.
    body->setMaximumWidth(720);
    centre->addWidget(body, 1);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 32);
    column->setSpacing(0);

    banner_ = new platform::ui::TextLabel(body);
    banner_->setObjectName(QStringLiteral("incidentBanner"));
    banner_->setWordWrap(true);
    banner_->setMargin(12);
    column->addWidget(banner_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWhichChild"));
    childField_ = fieldCard(body, QStringLiteral("incidentChildField"), childIcon_, childText_, childSearchIcon_);
    column->addWidget(childField_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWhenHappened"));
    timeField_ = fieldCard(body, QStringLiteral("incidentTimeField"), timeIcon_, timeText_, timeEditIcon_);
    column->addWidget(timeField_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentHowSerious"));
    buildSeverityCards(body, column);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWhereOnBody"));
    bodyChips_ = new platform::ui::MultiSelectChips(platform::ui::ChipGroup::Arrangement::Wrap, body);
    bodyChips_->setObjectName(QStringLiteral("bodyLocationChips"));
    QList<platform::ui::ChipOption> chips;
    // Each key serves as its own label until render() sets the translated ones, so the selection
    // stays in stored keys whatever the language.
    for (const QString &key : bodyLocationKeys())
        chips << platform::ui::ChipOption(key, key);
    bodyChips_->setOptions(chips);
    column->addWidget(bodyChips_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWhatHappened"));
    fieldHint(body, column, labels_, QStringLiteral("incidentWhatHappenedHint"));
    description_ = new platform::ui::AutoGrowTextEdit(body, 3, 4);
    description_->setObjectName(QStringLiteral("incidentDescription"));
    column->addWidget(description_);
    descriptionErrorLabel_ = errorLabel(body, QStringLiteral("incidentDescriptionError"));
    column->addWidget(descriptionErrorLabel_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWhatDone"));
    fieldHint(body, column, labels_, QStringLiteral("incidentWhatDoneHint"));
    action_ = new platform::ui::AutoGrowTextEdit(body, 2, 3);
    action_->setObjectName(QStringLiteral("incidentActionTaken"));
    column->addWidget(action_);
    actionErrorLabel_ = errorLabel(body, QStringLiteral("incidentActionError"));
    column->addWidget(actionErrorLabel_);

    column->addSpacing(16);
    firstAid_ = new platform::ui::SwitchRow(QString(), body);
    firstAid_->setObjectName(QStringLiteral("firstAidSwitch"));
    firstAid_->setIconName(QStringLiteral("medical_services"));
    column->addWidget(firstAid_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentOthersInvolved"));
    fieldHint(body, column, labels_, QStringLiteral("incidentOthersInvolvedHint"));
    // An empty nested layout that holds the place between the hint and the button; addInvolved()
    // appends its cards here, so they appear above the button in the order they were added.
    involvedColumn_ = new QVBoxLayout();
    involvedColumn_->setSpacing(10);
    column->addLayout(involvedColumn_);
    column->addSpacing(8);
    addInvolved_ = new QPushButton(body);
    addInvolved_->setObjectName(QStringLiteral("addInvolvedChildButton"));
    addInvolved_->setProperty("variant", QStringLiteral("outlined"));
    addInvolved_->setCursor(Qt::PointingHandCursor);
    column->addWidget(addInvolved_);

    fieldLabel(body, column, labels_, QStringLiteral("incidentWitnessLabel"));
    witness_ = new QLineEdit(body);
    witness_->setObjectName(QStringLiteral("incidentWitness"));
    column->addWidget(witness_);

    column->addSpacing(28);
    submit_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, body);
    submit_->setObjectName(QStringLiteral("submitReportButton"));
    submit_->setMinimumHeight(48);
    column->addWidget(submit_);
    column->addStretch();
    // Qt wants the content's layout in place before the widget goes to the scroll area, which then
    // owns it.
    scroll->setWidget(content);

    // The tasks returned by the coroutine handlers are dropped here. A QCoro task starts at once
    // and runs on without its task object, so nothing cancels it when the screen goes away.
    connect(appBar_, &IncidentAppBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    connect(childField_, &TappableCard::clicked, this, [this] { openChildPicker(); });
    connect(timeField_, &TappableCard::clicked, this, [this] { pickTime(); });
    connect(firstAid_, &platform::ui::SwitchRow::toggled, this, [this] { render(); });
    connect(addInvolved_, &QPushButton::clicked, this, [this] { showAddInvolvedSheet(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    // Has to come last: render() dereferences the widgets created above, including the submit
    // button.
    render();
}

// Creates one card per severity in table order and appends it to severityCards_ in that same
// order, which renderSeverities() relies on. Text, icons and colours are left to render().
void IncidentReportScreen::buildSeverityCards(QWidget *parent, QVBoxLayout *column)
{
    for (const SeverityOption &option : reportSeverities()) {
        // The label pointers start as null and are filled in below; the struct is copied into
        // severityCards_ at the end of the loop body, so they must be set before that.
        SeverityCard s{option.value, new TappableCard(parent), nullptr, nullptr, nullptr, nullptr, nullptr};
        s.card->setObjectName(QStringLiteral("severityCard_") + option.value);
        auto *row = new QHBoxLayout(s.card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        s.icon = new platform::ui::TextLabel(s.card);
        row->addWidget(s.icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        s.label = new platform::ui::TextLabel(s.card);
        s.desc = new platform::ui::TextLabel(s.card);
        s.example = new platform::ui::TextLabel(s.card);
        for (QLabel *label : {s.label, s.desc, s.example}) {
            label->setWordWrap(true);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        s.check = new platform::ui::TextLabel(s.card);
        row->addWidget(s.check, 0, Qt::AlignTop);
        column->addWidget(s.card);
        column->addSpacing(8);
        const QString value = option.value;
        // A click only records the stored value; the redraw then clears the old highlight and sets
        // the new one, so the cards act like radio buttons.
        connect(s.card, &TappableCard::clicked, this, [this, value] {
            severity_ = value;
            render();
        });
        severityCards_ << s;
    }
}

QStringList IncidentReportScreen::bodyLocations() const
{
    return bodyChips_->selected();
}

// With no child chosen, the id is compared with an empty string, which leaves out no child that
// has an id. For visible children A, B and C with A chosen and B already involved, the result is C
// alone.
QList<Child> IncidentReportScreen::involvedCandidates(const QList<Child> &visible,
                                                      const std::optional<QString> &chosenId,
                                                      const QStringList &involvedIds)
{
    QList<Child> candidates;
    for (const Child &child : visible)
        if (child.id() != chosenId.value_or(QString()) && !involvedIds.contains(child.id()))
            candidates << child;
    sortChildren(candidates);
    return candidates;
}

// Returns nullopt while the list is loading or has failed, which keeps "not known yet" apart from
// a loaded but empty list. Both picker coroutines do nothing in the first case.
std::optional<QList<Child>> IncidentReportScreen::loadedChildren() const
{
    const auto value = container_->read(visibleChildrenProvider);
    if (value.isLoading() || value.hasError() || !value.hasValue())
        return std::nullopt;
    return value.value();
}

// Redraws everything that depends on language, colours or state, and can be called any number of
// times. It watches the translations and the visible children through the watcher, whose callback
// is render() itself. It does not write to the text inputs, so a redraw keeps what the user has
// typed.
void IncidentReportScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto children = watcher_->watch(visibleChildrenProvider);
    // The preselected child's name, once the visible children know it.
    if (childId_ && !childName_ && !children.isLoading() && !children.hasError() && children.hasValue()) {
        // Runs only while an id is set without a name. An id missing from the visible children
        // leaves the name unset, and the search is repeated on the next render.
        for (const Child &child : children.value())
            if (child.id() == *childId_)
                childName_ = child.fullName();
    }
    const KitColors colors = KitColors::of(this);
    appBar_->setTitle(texts->text(QStringLiteral("incidentReportTitle")));
    // The incident itself is stored (its involved rows were refused): the
    // backend takes no changes to it, so its fields stay as they were sent.
    const bool locked = recorded_.incidentId.has_value();
    // The involved cards and the button that adds them are left out of the lock on purpose of the
    // retry: their rows are the part still to be accepted, so the user can change them and press
    // submit again.
    for (QWidget *field : std::initializer_list<QWidget *>{childField_, timeField_, bodyChips_, description_, action_,
                                                           firstAid_, witness_})
        field->setEnabled(!locked);
    for (const SeverityCard &card : severityCards_)
        card.card->setEnabled(!locked);
    banner_->setText(
        texts->text(locked ? QStringLiteral("incidentRecordedLocked") : QStringLiteral("incidentVisibilityBanner")));
    banner_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px; font-size: 13px;").arg(colors.warningTint.name()));
    // One loop serves headings and hints. Headings are upper-cased after translation, so the
    // catalogue can hold them in normal case.
    for (auto it = labels_.begin(); it != labels_.end(); ++it) {
        const bool hint = it.value()->property("incidentHint").toBool();
        it.value()->setText(hint ? texts->text(it.key()) : texts->text(it.key()).toUpper());
        it.value()->setStyleSheet(hint ? QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name())
                                       : QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    }
    renderChildField(*texts);

    timeIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("access_time"), 20, colors.textSecondary));
    timeEditIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("edit"), 18, colors.textHint));
    timeText_->setText(incident_row::formatOccurrence(occurredAt_));
    timeField_->setColors(colors.fieldFill, colors.border);

    renderSeverities(*texts);
    // Keyed by the stored value, so only the chips' wording follows the language.
    QHash<QString, QString> bodyLabels;
    for (const QString &key : bodyLocationKeys())
        bodyLabels.insert(key, localizedBody(*texts, key));
    bodyChips_->setLabels(bodyLabels);

    description_->setPlaceholderText(texts->text(QStringLiteral("incidentWhatHappenedExample")));
    action_->setPlaceholderText(texts->text(QStringLiteral("incidentWhatDoneExample")));
    const QString errorStyle =
        QStringLiteral("color: %1; font-size: 12px; padding: 4px 12px;").arg(colors.danger().name());
    descriptionErrorLabel_->setStyleSheet(errorStyle);
    actionErrorLabel_->setStyleSheet(errorStyle);
    // The errors are held as catalogue keys, not finished text, so an error already on show is
    // translated again when the language changes.
    descriptionErrorLabel_->setText(descriptionError_ ? texts->text(*descriptionError_) : QString());
    descriptionErrorLabel_->setVisible(descriptionError_.has_value());
    actionErrorLabel_->setText(actionError_ ? texts->text(*actionError_) : QString());
    actionErrorLabel_->setVisible(actionError_.has_value());

    firstAid_->setTitle(texts->text(QStringLiteral("incidentFirstAidGiven")));
    firstAid_->setSubtitle(texts->text(QStringLiteral("incidentFirstAidQuestion")));
    // Cards are created without translations at hand, so a new one gets its wording from the
    // render() call that ends addInvolved().
    for (InvolvedChildCard *card : involved_)
        card->retext(*texts);
    platform::ui::setButtonText(addInvolved_, texts->text(QStringLiteral("incidentAddInvolvedChild")));
    addInvolved_->setIcon(KitIcons::icon(QStringLiteral("person_add"), 20, colors.textPrimary));
    witness_->setPlaceholderText(texts->text(QStringLiteral("incidentWitnessExample")));
    // While a submission runs, the button's text is left alone; the render() after the submission
    // sets it again.
    if (!submit_->isBusy())
        platform::ui::setButtonText(submit_, texts->text(QStringLiteral("incidentSubmitReport")));
}

// Styling follows the id and the text follows the name. A preselected child whose name is not
// known yet therefore shows the field in its chosen colours with the "tap to select" prompt.
void IncidentReportScreen::renderChildField(const AppLocalizations &texts)
{
    const KitColors colors = KitColors::of(this);
    const bool chosen = childId_.has_value();
    childText_->setText(childName_.value_or(texts.text(QStringLiteral("incidentTapToSelectChild"))));
    childText_->setStyleSheet(childName_ ? QStringLiteral("font-weight: 600;")
                                         : QStringLiteral("color: %1;").arg(colors.textHint.name()));
    childIcon_->setPixmap(
        KitIcons::pixmap(QStringLiteral("child_care"), 20, chosen ? colors.brand : colors.textSecondary));
    childSearchIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("search"), 20, colors.textHint));
    childField_->setColors(chosen ? platform::ui::withOpacity(colors.brand, 0.12) : colors.fieldFill,
                           chosen ? colors.brand : colors.border, chosen ? 2 : 1);
    childField_->setProperty("chosen", chosen);
}

// Pairs card i with table entry i, so both lists must keep the same length and order. The selected
// card gets a tinted fill, a border of width 2 instead of 1, and a check mark.
void IncidentReportScreen::renderSeverities(const AppLocalizations &texts)
{
    const KitColors colors = KitColors::of(this);
    for (int i = 0; i < severityCards_.size(); ++i) {
        const SeverityOption &option = reportSeverities().at(i);
        SeverityCard &s = severityCards_[i];
        const bool selected = option.value == severity_;
        s.card->setColors(selected ? platform::ui::withOpacity(option.color, 0.18) : colors.card,
                          selected ? option.color : colors.border, selected ? 2 : 1);
        s.card->setProperty("selected", selected);
        // darker(130) divides the colour's brightness by 1.3 so the icon stands out from the tint:
        // for "minor", whose brightest channel is 220, that gives about 169.
        s.icon->setPixmap(KitIcons::pixmap(option.icon, 28, selected ? option.color.darker(130) : colors.textHint));
        s.label->setText(texts.text(option.labelKey));
        s.label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        s.desc->setText(texts.text(option.descKey));
        s.desc->setStyleSheet(QStringLiteral("font-size: 13px;"));
        s.example->setText(texts.text(option.exampleKey));
        s.example->setStyleSheet(
            QStringLiteral("font-size: 12px; font-style: italic; color: %1;").arg(colors.textSecondary.name()));
        // An empty pixmap removes the check mark from a card that is no longer selected.
        s.check->setPixmap(selected ? KitIcons::pixmap(QStringLiteral("check_circle"), 22, option.color.darker(130))
                                    : QPixmap());
    }
}

// The message appears in the host window found from this widget; without a host it is dropped
// silently.
void IncidentReportScreen::showMessage(const QString &text)
{
    if (auto *host = WindowHost::of(this))
        host->showMessage(platform::ui::MessageBarRequest(text));
}

// Putting the card in the layout moves it from this screen to the form body, which then owns it.
// The order of involved_ matches the order on screen, and submit() sends the children in that
// order.
void IncidentReportScreen::addInvolved(const Child &child)
{
    auto *card = new InvolvedChildCard(child.id(), child.fullName(), this);
    involvedColumn_->addWidget(card);
    involved_ << card;
    connect(card, &InvolvedChildCard::removeRequested, this, [this, card] { removeInvolved(card); });
    render();
}

// The card leaves involved_ first, so neither render() nor submit() can reach it while it waits
// for deletion. It is hidden at once to close the gap, and deleted later because this call comes
// from the card's own signal, which is still being delivered.
void IncidentReportScreen::removeInvolved(InvolvedChildCard *card)
{
    involved_.removeAll(card);
    card->hide();
    card->deleteLater();
    render();
}

// Checks both texts before returning, so two missing answers are both marked after one press. Text
// made only of spaces counts as missing. Old errors are cleared here and not while typing, so a
// message stays until the next press.
bool IncidentReportScreen::validate()
{
    descriptionError_.reset();
    actionError_.reset();
    if (description_->toPlainText().trimmed().isEmpty())
        descriptionError_ = QStringLiteral("incidentWhatHappenedRequired");
    if (action_->toPlainText().trimmed().isEmpty())
        actionError_ = QStringLiteral("incidentWhatDoneRequired");
    render();
    return !descriptionError_ && !actionError_;
}

// Leaves the current choice alone if the children are not loaded, the window has no host, or the
// picker returns nothing.
QCoro::Task<void> IncidentReportScreen::openChildPicker()
{
    const std::optional<QList<Child>> children = loadedChildren();
    auto *host = WindowHost::of(this);
    if (!children || !host)
        co_return;
    // The screen may be destroyed while the sheet is open. The guarded pointer then becomes null,
    // and it has to be tested before any member is used again.
    QPointer<IncidentReportScreen> self(this);
    auto picking = ChildPickerSheet::pick(host, container_->read(appLocalizationsProvider), *children, childId_);
    const std::optional<Child> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    // Id and name are set together; an id alone would leave the old name on show, because render()
    // looks a name up only when none is set.
    childId_ = picked->id();
    childName_ = picked->fullName();
    render();
}

// Asks for the date and then the time, and stores nothing until both are given. Cancelling the
// second picker therefore also discards the date just picked.
QCoro::Task<void> IncidentReportScreen::pickTime()
{
    auto *host = WindowHost::of(this);
    if (!host)
        co_return;
    QPointer<IncidentReportScreen> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    // 604800 seconds are seven days of 86400, so on 20 May the earlier bound is 13 May and the
    // later one is 20 May.
    auto pickingDate = platform::ui::DatePicker::pick(host, occurredAt_.date(), now.addSecs(-604800).date(),
                                                      now.date());
    const std::optional<QDate> date = co_await std::move(pickingDate);
    // This test must come before the time picker is opened, since the next step reads occurredAt_
    // from the screen.
    if (!date || !self)
        co_return;
    auto pickingTime = platform::ui::TimePicker::pick(host,
                                                      QTime(occurredAt_.time().hour(), occurredAt_.time().minute()));
    const std::optional<QTime> time = co_await std::move(pickingTime);
    if (!time || !self)
        co_return;
    // Only hours and minutes are kept: an opening time of 14:05:37 becomes 14:05:00 if the user
    // confirms it unchanged.
    occurredAt_ = QDateTime(*date, QTime(time->hour(), time->minute()));
    render();
}

// Works out the candidates anew on each press, from the current choice and the cards on show, so a
// removed child is offered again.
QCoro::Task<void> IncidentReportScreen::showAddInvolvedSheet()
{
    const std::optional<QList<Child>> children = loadedChildren();
    auto *host = WindowHost::of(this);
    if (!children || !host)
        co_return;
    QStringList involvedIds;
    for (InvolvedChildCard *card : involved_)
        involvedIds << card->childId();
    const QList<Child> candidates = involvedCandidates(*children, childId_, involvedIds);
    const auto texts = container_->read(appLocalizationsProvider);
    // An empty picker would offer nothing to do, so a message takes its place.
    if (candidates.isEmpty()) {
        showMessage(texts->text(QStringLiteral("incidentNoMoreChildren")));
        co_return;
    }
    QPointer<IncidentReportScreen> self(this);
    auto picking = ChildPickerSheet::pick(host, texts, candidates, std::nullopt,
                                          texts->text(QStringLiteral("incidentAddInvolvedChild")),
                                          texts->text(QStringLiteral("incidentSelectInvolvedChild")));
    const std::optional<Child> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    addInvolved(*picked);
}

void IncidentReportScreen::showSubmitting(bool busy)
{
    submit_->setBusy(busy);
}

// Validates, gathers the form into one IncidentSubmission, waits for submitIncident() and acts on
// the outcome. Missing texts are reported beside their fields first; a missing child is reported
// as a message only once the texts are filled in.
QCoro::Task<void> IncidentReportScreen::submit()
{
    if (!validate())
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    if (!childId_) {
        showMessage(texts->text(QStringLiteral("incidentPleaseSelectChild")));
        co_return;
    }
    // The action is tied to submitting_, whose callback switches the button's busy state. A press
    // for which the action does not start ends here without sending anything.
    platform::ui::WidgetAction action(this, *container_, submitting_);
    if (!action.started())
        co_return;

    // Everything is copied out of the widgets before the wait, so later edits or the loss of the
    // screen cannot change what is sent.
    IncidentSubmission submission;
    submission.childId = *childId_;
    submission.severity = severity_;
    submission.occurredAt = occurredAt_;
    submission.description = description_->toPlainText();
    submission.bodyLocations = bodyChips_->selected();
    submission.actionTaken = action_->toPlainText();
    submission.firstAidGiven = firstAid_->isChecked();
    submission.witnessedBy = witness_->text();
    for (InvolvedChildCard *card : involved_)
        submission.involved << IncidentSubmission::Involved{card->childId(), card->message()};
    // Hands over what an earlier failed press already stored, so the submission knows about the
    // existing incident.
    submission.recorded = recorded_;

    auto submitting = submitIncident(container_, std::move(submission));
    const SubmissionOutcome outcome = co_await std::move(submitting);
    // From here on the screen is reached only through this pointer, which has to be tested first
    // because the widget may have gone during the wait.
    auto *screen = action.widget();
    if (!screen)
        co_return;
    // Only a failure carries a record over to the next press; if it contains an incident id, the
    // following render() locks the main fields. Other outcomes clear it.
    screen->recorded_ = outcome.result == SubmissionOutcome::Result::Failed ? outcome.recorded
                                                                            : IncidentSubmission::Recorded();
    // finish() comes before render(), because render() does not touch the button's text while it
    // is busy.
    action.finish();
    screen->render();
    switch (outcome.result) {
    case SubmissionOutcome::Result::Saved:
        // The message goes first, since it needs the screen to find its window and pop() takes the
        // user away from this screen. Nothing after pop() uses the screen.
        screen->showMessage(texts->text(QStringLiteral("incidentReportSaved")));
        action.container()->read(routerProvider)->pop();
        break;
    case SubmissionOutcome::Result::Failed:
        screen->showMessage(texts->format(QStringLiteral("incidentError"),
                                          {{QStringLiteral("error"), failureText(*texts, outcome.failure)}}));
        break;
    case SubmissionOutcome::Result::NoStaffUser:
        break;
    }
}

} // namespace zumbel

#include "moc_incident_report_screen.cpp"
