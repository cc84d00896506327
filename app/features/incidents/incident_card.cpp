/*
 * Builds one incident's card as a tree of labels and pills, wholly in the constructor; nothing
 * here updates it later, so a changed row needs a new card. Texts, severity colour and time come
 * from the incident_row helpers, which the detail sheet uses as well. A column stacks the badges
 * with the time, the description, the action taken, and the reporter with the witness. Parts whose
 * text is empty are left out rather than shown blank.
 */
#include "app/features/incidents/incident_card.h"

#include "app/features/incidents/incident_row_format.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::StatusPill;

namespace {

// The pixmap is drawn once in the given colour, so the icon does not follow a later change of
// colours.
QLabel *iconLabel(QWidget *parent, const QString &name, const QColor &color, int size = 16)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setPixmap(KitIcons::pixmap(name, size, color));
    return label;
}

} // namespace

IncidentCard::IncidentCard(const AppLocalizations &texts, const QJsonObject &row, QWidget *parent)
    : TappableCard(parent)
{
    // The id in the name tells one card from another; the labels inside use the same names on
    // every card and have to be looked up within one card.
    setObjectName(QStringLiteral("incidentCard_") + incident_row::text(row, QStringLiteral("id")));
    const KitColors colors = KitColors::of(parent);
    // The card starts without taps; the base class still supplies the radius and colours set next.
    setTappable(false);
    setRadius(16);
    setColors(colors.card, colors.border);
    const QString severity = incident_row::text(row, QStringLiteral("severity"));
    const QColor color = incident_row::severityColor(severity);
    const QString secondary = QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    // Made without a parent: addLayout below hands it to the column, which owns it from then on.
    auto *top = new QHBoxLayout();
    top->setSpacing(6);
    auto *dot = new platform::ui::TextLabel(this);
    dot->setFixedSize(10, 10);
    // A radius of 5, half of the fixed 10 by 10 size, makes the square a round dot.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    top->addWidget(dot);
    auto *label = new platform::ui::TextLabel(incident_row::severityLabel(texts, severity), this);
    label->setObjectName(QStringLiteral("incidentSeverity"));
    // darker(125) divides the colour's brightness by 1.25, so a value of 200 becomes 160 and the
    // text stands out more than the dot beside it.
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 12px;").arg(color.darker(125).name()));
    top->addWidget(label);
    if (incident_row::firstAidGiven(row)) {
        auto *aid = new StatusPill(texts.text(QStringLiteral("incidentFirstAid")), QColor(0x9D, 0xC4, 0x9C), this);
        aid->setObjectName(QStringLiteral("incidentFirstAid"));
        aid->setIconName(QStringLiteral("medical_services"));
        top->addWidget(aid);
    }
    const QString body = incident_row::text(row, QStringLiteral("body_location"));
    if (!body.isEmpty()) {
        auto *where = new StatusPill(body, colors.textSecondary, this);
        where->setObjectName(QStringLiteral("incidentBodyLocation"));
        top->addWidget(where);
    }
    // Takes up the free width, which keeps the pills at the left and the time at the right edge.
    top->addStretch();
    auto *when = new platform::ui::TextLabel(incident_row::formatOccurrence(incident_row::occurredAt(row)), this);
    when->setObjectName(QStringLiteral("incidentTime"));
    when->setStyleSheet(secondary);
    top->addWidget(when);
    column->addLayout(top);

    auto *description = new platform::ui::TextLabel(incident_row::text(row, QStringLiteral("description")), this);
    description->setObjectName(QStringLiteral("incidentDescription"));
    description->setWordWrap(true);
    column->addWidget(description);

    const QString action = incident_row::text(row, QStringLiteral("action_taken"));
    if (!action.isEmpty()) {
        auto *done = new platform::ui::TextLabel(action, this);
        done->setObjectName(QStringLiteral("incidentActionTaken"));
        done->setWordWrap(true);
        done->setMargin(10);
        done->setStyleSheet(
            QStringLiteral("border: 1px solid %1; border-radius: 10px; font-size: 13px;").arg(colors.border.name()));
        column->addWidget(done);
    }

    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(4);
    bottom->addWidget(iconLabel(this, QStringLiteral("person"), colors.textHint));
    auto *reporter = new platform::ui::TextLabel(incident_row::reporter(texts, row), this);
    reporter->setObjectName(QStringLiteral("incidentReporter"));
    reporter->setStyleSheet(secondary);
    bottom->addWidget(reporter);
    const QString witness = incident_row::text(row, QStringLiteral("witnessed_by"));
    if (!witness.isEmpty()) {
        // Added only with a witness, so that the row has no stray gap after the reporter.
        bottom->addSpacing(12);
        bottom->addWidget(iconLabel(this, QStringLiteral("visibility"), colors.textHint));
        auto *seen = new platform::ui::TextLabel(witness, this);
        seen->setObjectName(QStringLiteral("incidentWitness"));
        seen->setStyleSheet(secondary);
        bottom->addWidget(seen);
    }
    bottom->addStretch();
    column->addLayout(bottom);
}

} // namespace zumbel

#include "moc_incident_card.cpp"
