/*
 * Lays out one incident's full report in a sheet, from a single row that is read once in the
 * constructor. It runs from badges, child and time through the reporter, witness and body location
 * to the involved children, then the description and the action taken. Small helpers build the
 * repeated pieces, and the incident_row functions supply the texts and fallbacks. The static open
 * method is the way in: it creates the sheet, hands it to ModalSheet and waits until the showing
 * is over.
 */
#include "app/features/incidents/incident_detail_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/incidents/incident_row_format.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/status_pill.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;
using platform::ui::StatusPill;

namespace {

// An icon, "<label>: " in a secondary style, then the value in bold.
QWidget *metaRow(QWidget *parent, const KitColors &colors, const QString &name, const QString &icon,
                 const QString &label, const QString &value)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto *symbol = new platform::ui::TextLabel(row);
    symbol->setPixmap(KitIcons::pixmap(icon, 16, colors.textSecondary));
    auto *text = new QLabel(row);
    text->setTextFormat(Qt::RichText);
    // The label reads rich text, so both texts are escaped; a "<" typed into a report would
    // otherwise be taken as markup. The three values go into one arg call, which fills the places
    // in a single pass: a "%1" inside the value stays as typed.
    text->setText(QStringLiteral("<span style=\"color:%1\">%2: </span><b>%3</b>")
                      .arg(colors.textSecondary.name(), label.toHtmlEscaped(), value.toHtmlEscaped()));
    // The row carries the plain name and its text label the same name with "Text" added, as in
    // "detailReportedBy" and "detailReportedByText".
    text->setObjectName(name + QStringLiteral("Text"));
    text->setWordWrap(true);
    // Keeps the icon beside the first line when a long value wraps.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

QLabel *sectionLabel(QWidget *parent, const QString &text)
{
    auto *label = new platform::ui::TextLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 13px;"));
    return label;
}

QLabel *box(QWidget *parent, const QString &name, const QString &text, const QColor &fill)
{
    auto *label = new platform::ui::TextLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setMargin(12);
    // HexArgb writes the alpha into the style sheet; the plain name() would drop it and turn a
    // translucent tint opaque.
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(fill.name(QColor::HexArgb)));
    return label;
}

} // namespace

IncidentDetailSheet::IncidentDetailSheet(const AppLocalizations &texts, const QJsonObject &row, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("incidentDetailSheet"));
    const KitColors colors = KitColors::of(parent);
    // The scaffold is a local that ends with the constructor. The widgets below take its form
    // widget as their parent and are stacked in its column.
    SheetScaffold scaffold(
        this, {.title = SheetScaffoldOptions::Title::None, .margins = QMargins(24, 4, 24, 28), .spacing = 10});
    QWidget *content = scaffold.form();
    QVBoxLayout *column = scaffold.column();

    const QString severity = incident_row::text(row, QStringLiteral("severity"));
    auto *badges = new QHBoxLayout();
    badges->setSpacing(6);
    auto *pill = new StatusPill(incident_row::severityLabel(texts, severity), incident_row::severityColor(severity),
                                content);
    pill->setObjectName(QStringLiteral("detailSeverity"));
    badges->addWidget(pill);
    if (incident_row::firstAidGiven(row)) {
        // The same colour and icon as on the incident card; change them in both places to keep the
        // two alike.
        auto *aid = new StatusPill(texts.text(QStringLiteral("incidentFirstAid")), QColor(0x9D, 0xC4, 0x9C), content);
        aid->setObjectName(QStringLiteral("detailFirstAid"));
        aid->setIconName(QStringLiteral("medical_services"));
        badges->addWidget(aid);
    }
    badges->addStretch();
    column->addLayout(badges);

    auto *name = new platform::ui::TextLabel(incident_row::childName(texts, row), content);
    name->setObjectName(QStringLiteral("detailChildName"));
    name->setProperty("textRole", QStringLiteral("headlineSmall"));
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(name);
    auto *when = new platform::ui::TextLabel(incident_row::formatOccurrence(incident_row::occurredAt(row)), content);
    when->setObjectName(QStringLiteral("detailOccurredAt"));
    when->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    column->addWidget(when);

    column->addWidget(metaRow(content, colors, QStringLiteral("detailReportedBy"), QStringLiteral("person"),
                              texts.text(QStringLiteral("incidentReportedBy")), incident_row::reporter(texts, row)));
    const QString witness = incident_row::text(row, QStringLiteral("witnessed_by"));
    // Witness and body location get a row only when filled in, while the reporter's row above is
    // added in every case.
    if (!witness.isEmpty())
        column->addWidget(metaRow(content, colors, QStringLiteral("detailWitnessedBy"), QStringLiteral("visibility"),
                                  texts.text(QStringLiteral("incidentWitnessedBy")), witness));
    const QString body = incident_row::text(row, QStringLiteral("body_location"));
    if (!body.isEmpty())
        column->addWidget(metaRow(content, colors, QStringLiteral("detailBodyLocation"),
                                  QStringLiteral("accessibility"), texts.text(QStringLiteral("incidentBodyLocation")),
                                  body));

    const QJsonArray involved = incident_row::involvedChildren(row);
    // The heading stands inside the check, so an incident that involved no other children shows
    // neither heading nor gap.
    if (!involved.isEmpty()) {
        auto *heading = sectionLabel(content, texts.text(QStringLiteral("incidentInvolvedChildren")));
        heading->setObjectName(QStringLiteral("detailInvolvedHeading"));
        column->addSpacing(6);
        column->addWidget(heading);
        for (const QJsonValue &value : involved) {
            const QJsonObject other = value.toObject();
            const QJsonValue child = other.value(QStringLiteral("children"));
            // The other child comes as an object nested in the link row. When it is null or absent
            // there is no name to join, and the "unknown" text stands in, so the card with its
            // role and notes still appears.
            const QString otherName = child.isObject()
                ? incident_row::text(child.toObject(), QStringLiteral("first_name")) + u' ' +
                    incident_row::text(child.toObject(), QStringLiteral("last_name"))
                : texts.text(QStringLiteral("incidentUnknown"));
            QString role = incident_row::text(other, QStringLiteral("role"));
            // Only the first letter is raised and the rest is kept: "witness" becomes "Witness".
            // An empty role falls back to a fixed word, so the dot after the name is always
            // followed by something.
            role = role.isEmpty() ? QStringLiteral("Involved") : role.left(1).toUpper() + role.mid(1);
            auto *card = new QFrame(content);
            card->setObjectName(QStringLiteral("detailInvolved"));
            // The selector limits the fill and the rounding to the frame itself. A rule without it
            // would pass to the labels inside as well, and "QFrame" alone would match them too,
            // since QLabel is a QFrame.
            card->setStyleSheet(QStringLiteral("QFrame#detailInvolved { background: %1; border-radius: 12px; }")
                                    .arg(colors.surface.name()));
            auto *cardRow = new QHBoxLayout(card);
            cardRow->setContentsMargins(12, 10, 12, 10);
            auto *icon = new platform::ui::TextLabel(card);
            icon->setPixmap(KitIcons::pixmap(QStringLiteral("child_care"), 20, colors.textSecondary));
            auto *lines = new QVBoxLayout();
            auto *who = new QLabel(card);
            who->setTextFormat(Qt::RichText);
            // Rich text again, so the name and the role are escaped before they are put in.
            who->setText(QStringLiteral("<b>%1</b> · %2").arg(otherName.toHtmlEscaped(), role.toHtmlEscaped()));
            who->setObjectName(QStringLiteral("detailInvolvedName"));
            lines->addWidget(who);
            const QString notes = incident_row::text(other, QStringLiteral("notes"));
            if (!notes.isEmpty()) {
                auto *note = new platform::ui::TextLabel(notes, card);
                note->setWordWrap(true);
                note->setStyleSheet(QStringLiteral("font-style: italic;"));
                lines->addWidget(note);
            }
            cardRow->addWidget(icon, 0, Qt::AlignTop);
            // The stretch gives the texts all the width the icon leaves, which long notes need in
            // order to wrap well.
            cardRow->addLayout(lines, 1);
            column->addWidget(card);
        }
    }

    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    column->addSpacing(6);
    column->addWidget(line);
    column->addWidget(sectionLabel(content, texts.text(QStringLiteral("incidentDescription"))));
    const QString description = incident_row::text(row, QStringLiteral("description"));
    // The description's box is shown even when nothing was written, with a placeholder text, so
    // its heading never stands alone. The action taken below is treated differently: without a
    // text, both its heading and its box are left out.
    column->addWidget(box(content, QStringLiteral("detailDescription"),
                          description.isEmpty() ? texts.text(QStringLiteral("incidentNoDescription")) : description,
                          colors.surface));
    const QString action = incident_row::text(row, QStringLiteral("action_taken"));
    if (!action.isEmpty()) {
        column->addWidget(sectionLabel(content, texts.text(QStringLiteral("incidentActionTaken"))));
        column->addWidget(box(content, QStringLiteral("detailActionTaken"), action, colors.successTint));
    }
}

// The row is taken by value, so the coroutine holds its own copy and does not depend on the
// caller's object. The task ends when the sheet's showing ends, and the bool it yields is dropped:
// callers learn only that the sheet is done.
QCoro::Task<void> IncidentDetailSheet::open(platform::ui::WindowHost *host, QJsonObject row)
{
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    // In a window 800 high the sheet opens at 680 and can be dragged between 320 and 760. The
    // initial fraction has to stay between the other two.
    options.initialFraction = 0.85;
    options.minFraction = 0.4;
    options.maxFraction = 0.95;
    const auto texts = AppLocalizations::of(host);
    // Parented to the host, so the host's destruction takes the sheet along if nothing has deleted
    // it before.
    auto *sheet = new IncidentDetailSheet(*texts, row, host);
    auto showing = platform::ui::ModalSheet::show<bool>(host, sheet, options);
    co_await std::move(showing);
}

} // namespace zumbel

#include "moc_incident_detail_sheet.cpp"
