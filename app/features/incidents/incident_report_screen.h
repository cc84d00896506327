// The incident report form ("/incident/new"): which child, when, how serious,
// where on the body, what happened and what was done, first aid, the other
// children involved with a message for each one's parent, and witnesses.
#pragma once

#include "app/data/models/child.h"
#include "app/features/incidents/incident_submission.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

class AppLocalizations;
class IncidentAppBar;
class InvolvedChildCard;
class TappableCard;

namespace platform::ui {
class AutoGrowTextEdit;
class BusyButton;
class MultiSelectChips;
class SwitchRow;
} // namespace platform::ui

// The widgets hold the typed and toggled input, while the fields below hold what render() needs to
// draw the rest. Code that changes one of these fields has to call render() for the change to
// show.
class IncidentReportScreen : public QWidget {
    Q_OBJECT
public:
    IncidentReportScreen(platform::state::ProviderContainer &container, std::optional<QString> childId,
                         QWidget *parent = nullptr);

    // Empty until a child is passed in or picked; it can be set while the child's name is still
    // unknown.
    const std::optional<QString> &chosenChildId() const { return childId_; }
    const QString &severity() const { return severity_; }
    QStringList bodyLocations() const;
    const QDateTime &occurredAt() const { return occurredAt_; }
    QList<InvolvedChildCard *> involved() const { return involved_; }
    bool isSubmitting() const { return submitting_.isBusy(); }

    // The children "Add Involved Child" offers: the visible ones other than
    // the chosen and the already involved, by name.
    static QList<Child> involvedCandidates(const QList<Child> &visible, const std::optional<QString> &chosenId,
                                           const QStringList &involvedIds);

private:
    void showSubmitting(bool busy);
    // The parts of one severity card that change on redraw. The pointers are borrowed: the card
    // belongs to its Qt parent, and the labels belong to the card.
    struct SeverityCard {
        QString value;
        TappableCard *card;
        QLabel *icon;
        QLabel *label;
        QLabel *desc;
        QLabel *example;
        QLabel *check;
    };

    void buildSeverityCards(QWidget *parent, QVBoxLayout *column);
    void render();
    void renderChildField(const AppLocalizations &texts);
    void renderSeverities(const AppLocalizations &texts);
    void showMessage(const QString &text);
    std::optional<QList<Child>> loadedChildren() const;
    void addInvolved(const Child &child);
    void removeInvolved(InvolvedChildCard *card);
    // Besides returning the verdict, it updates both error fields and redraws.
    bool validate();

    QCoro::Task<void> openChildPicker();
    QCoro::Task<void> pickTime();
    QCoro::Task<void> showAddInvolvedSheet();
    QCoro::Task<void> submit();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;

    // Kept apart from the name because a preselected child arrives as an id only.
    std::optional<QString> childId_;
    std::optional<QString> childName_;
    // Starts at "minor", so a report has a severity even if no card is tapped.
    QString severity_ = QStringLiteral("minor");
    QDateTime occurredAt_;
    // The callback reaches submit_, which the constructor creates late, so the flag must not
    // change before then.
    platform::ui::ActionFlag submitting_{[this](bool busy) { showSubmitting(busy); }};
    // In display order. The cards are owned by their Qt parent, and removeInvolved() takes one out
    // before deleting it.
    QList<InvolvedChildCard *> involved_;
    // What an earlier press whose involved rows were refused stored.
    IncidentSubmission::Recorded recorded_;
    // Both errors hold a catalogue key; an unset value means the label is hidden.
    std::optional<QString> descriptionError_;
    std::optional<QString> actionError_;

    IncidentAppBar *appBar_;
    QLabel *banner_;
    // Headings and hints by catalogue key, so that render() can translate them in one loop.
    QHash<QString, QLabel *> labels_;
    TappableCard *childField_;
    QLabel *childIcon_;
    QLabel *childText_;
    QLabel *childSearchIcon_;
    TappableCard *timeField_;
    QLabel *timeIcon_;
    QLabel *timeText_;
    QLabel *timeEditIcon_;
    // Must stay parallel to reportSeverities(), since cards are matched to entries by index.
    QList<SeverityCard> severityCards_;
    platform::ui::MultiSelectChips *bodyChips_;
    platform::ui::AutoGrowTextEdit *description_;
    QLabel *descriptionErrorLabel_;
    platform::ui::AutoGrowTextEdit *action_;
    QLabel *actionErrorLabel_;
    platform::ui::SwitchRow *firstAid_;
    QVBoxLayout *involvedColumn_;
    QPushButton *addInvolved_;
    QLineEdit *witness_;
    platform::ui::BusyButton *submit_;
};

} // namespace zumbel
