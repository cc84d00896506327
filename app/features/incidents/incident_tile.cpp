/*
 * Builds the card for one incident from its JSON row and opens the detail sheet on a tap. The
 * constructor reads the row through the incident_row helpers and leaves out badges and lines that
 * have nothing to show; texts and colours are set there once, so a new language or theme needs a
 * new tile. The full description is kept apart from its label, because each resize cuts the shown
 * text afresh from it.
 */
#include "app/features/incidents/incident_tile.h"

#include "app/features/incidents/incident_detail_sheet.h"
#include "app/features/incidents/incident_row_format.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::StatusPill;

IncidentTile::IncidentTile(const AppLocalizations &texts, QJsonObject row, QWidget *parent)
    : TappableCard(parent), row_(std::move(row))
{
    // The row's id makes the name differ from tile to tile: id "a7" gives "incidentTile_a7".
    setObjectName(QStringLiteral("incidentTile_") + incident_row::text(row_, QStringLiteral("id")));
    const KitColors colors = KitColors::of(parent);
    const QString severity = incident_row::text(row_, QStringLiteral("severity"));
    const QColor color = incident_row::severityColor(severity);
    setColors(colors.card, colors.border);
    setStrip(color);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(19, 12, 14, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout();
    top->setSpacing(6);
    auto *badge = new StatusPill(incident_row::severityLabel(texts, severity), color, this);
    badge->setObjectName(QStringLiteral("incidentSeverity"));
    top->addWidget(badge);
    if (incident_row::firstAidGiven(row_)) {
        auto *aid = new StatusPill(texts.text(QStringLiteral("incidentFirstAidBadge")), QColor(0x9D, 0xC4, 0x9C), this);
        aid->setObjectName(QStringLiteral("incidentFirstAid"));
        aid->setIconName(QStringLiteral("medical_services"));
        top->addWidget(aid);
    }
    const QString body = incident_row::text(row_, QStringLiteral("body_location"));
    if (!body.isEmpty()) {
        auto *where = new platform::ui::TextLabel(body, this);
        where->setObjectName(QStringLiteral("incidentBodyLocation"));
        where->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
        top->addWidget(where);
    }
    // The stretch takes the spare width, which pushes the time to the right edge whichever badges
    // are present.
    top->addStretch();
    const QDateTime when = incident_row::occurredAt(row_);
    // An unreadable time leaves the label empty rather than showing a wrong hour. The day is not
    // shown on the tile; the list puts it in a header.
    auto *time = new platform::ui::TextLabel(when.isValid() ? when.toString(QStringLiteral("HH:mm")) : QString(), this);
    time->setObjectName(QStringLiteral("incidentTime"));
    time->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    top->addWidget(time);
    column->addLayout(top);

    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    auto *name = new platform::ui::TextLabel(incident_row::childName(texts, row_), this);
    name->setObjectName(QStringLiteral("incidentChildName"));
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    nameRow->addWidget(name);
    // Counts the other children, without the primary one, and drops the badge at zero.
    const qsizetype involved = incident_row::involvedChildren(row_).size();
    if (involved > 0) {
        auto *others = new StatusPill(texts.format(QStringLiteral("incidentInvolvedCount"),
                                                   {{QStringLiteral("count"), QString::number(involved)}}),
                                      colors.textSecondary, this);
        others->setObjectName(QStringLiteral("incidentInvolvedBadge"));
        nameRow->addWidget(others);
    }
    nameRow->addStretch();
    column->addLayout(nameRow);

    const QString className = incident_row::className(row_);
    if (!className.isEmpty()) {
        auto *klass = new platform::ui::TextLabel(className, this);
        klass->setObjectName(QStringLiteral("incidentClassName"));
        klass->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
        column->addWidget(klass);
    }
    // Kept in full because the label may hold a shortened text, from which a wider tile could not
    // get the rest back.
    description_ = incident_row::text(row_, QStringLiteral("description"));
    descriptionLabel_ = new platform::ui::TextLabel(description_, this);
    descriptionLabel_->setObjectName(QStringLiteral("incidentDescription"));
    // The wrapping must match the Qt::TextWordWrap used for measuring in elideDescription, or the
    // two-line limit would not hold on screen.
    descriptionLabel_->setWordWrap(true);
    column->addWidget(descriptionLabel_);

    auto *reporterRow = new QHBoxLayout();
    reporterRow->setSpacing(4);
    auto *person = new platform::ui::TextLabel(this);
    person->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("person"), 16, colors.textHint));
    auto *reporter = new platform::ui::TextLabel(incident_row::reporter(texts, row_), this);
    reporter->setObjectName(QStringLiteral("incidentReporter"));
    reporter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    reporterRow->addWidget(person);
    // The stretch factor gives the reporter's name the remaining width, so the icon stays next to
    // it.
    reporterRow->addWidget(reporter, 1);
    column->addLayout(reporterRow);

    connect(this, &TappableCard::clicked, this, &IncidentTile::showDetail);
}

void IncidentTile::showDetail()
{
    // Without a window host above the tile there is nothing to open the sheet over, and the tap
    // does nothing.
    if (auto *host = platform::ui::WindowHost::of(this))
        IncidentDetailSheet::open(host, row_);
}

void IncidentTile::resizeEvent(QResizeEvent *event)
{
    // The label's width follows the tile's, so where the second line ends has to be worked out
    // again at each new size.
    TappableCard::resizeEvent(event);
    elideDescription();
}

// At most two lines, cut with an ellipsis.
void IncidentTile::elideDescription()
{
    const QFontMetrics metrics(descriptionLabel_->font());
    const int width = descriptionLabel_->width();
    if (width <= 0)
        return;
    // The height of 10000 is just ample room: the width alone decides where lines break, and the
    // result's height tells how many there are. With a line spacing of 16 the limit is 32, so a
    // third line leads to a cut.
    const QRect two = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, description_);
    if (two.height() <= metrics.lineSpacing() * 2) {
        // Puts the whole text back when an earlier, narrower size had cut it.
        descriptionLabel_->setText(description_);
        return;
    }
    QString cut = description_;
    // Each round drops a twentieth of what is left, so 200 characters lose 10, then 9. Below 20
    // characters the division gives 0, and the minimum of 1 keeps the loop moving until the text
    // fits or is empty. The ellipsis is measured too, since it can itself start a new line.
    while (!cut.isEmpty() &&
           metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, cut + QStringLiteral("…")).height() >
               metrics.lineSpacing() * 2)
        cut.chop(qMax<qsizetype>(1, cut.size() / 20));
    // Trimmed so that a cut just after a word leaves no space before the ellipsis.
    descriptionLabel_->setText(cut.trimmed() + QStringLiteral("…"));
}

} // namespace zumbel

#include "moc_incident_tile.cpp"
