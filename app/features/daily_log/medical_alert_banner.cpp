/*
 * Shows a child's allergies and conditions as a title row that opens and closes a list of details.
 * The constructor builds the widgets from its own copy of the child, then setExpanded() sets the
 * folded state and retext() fills in the translated texts. Allergen, condition and medication
 * names are shown as stored, so a language change needs only retext(). A release on the title row
 * goes through setExpanded() too, which keeps flag, details and chevron in step.
 */
#include "app/features/daily_log/medical_alert_banner.h"

#include "app/features/children/allergy_severity_label.h"
#include "app/features/daily_log/daily_log_palette.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

QLabel *iconLabel(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    // The pixmap is drawn for the parent's pixel ratio, so it stays sharp on dense screens while
    // the label keeps its logical size.
    label->setPixmap(KitIcons::pixmap(name, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

MedicalAlertBanner::MedicalAlertBanner(const Child &child, QWidget *parent) : QFrame(parent), child_(child)
{
    setObjectName(QStringLiteral("medicalAlertBanner"));
    // One flag picks ink, ground and icon together. setExpanded() repeats the ink choice for the
    // chevron, so a change of colours has to be made in both places.
    const bool alert = child_.hasAllergyAlert();
    const QColor ink = alert ? daily_log_palette::red() : daily_log_palette::amber();
    const QColor ground = alert ? daily_log_palette::redGround() : daily_log_palette::amberGround();
    // The id selector keeps border and ground to the banner itself, while the QLabel rule hands
    // the ink to the labels inside.
    setStyleSheet(QStringLiteral("QFrame#medicalAlertBanner { background: %1; border: 1px solid %2; "
                                 "border-radius: 12px; }"
                                 "QLabel { color: %2; background: transparent; border: none; }")
                      .arg(ground.name(), ink.name()));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    titleRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(titleRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = iconLabel(alert ? QStringLiteral("warning") : QStringLiteral("medical_services"), ink, 20, titleRow_);
    title_ = new platform::ui::TextLabel(titleRow_);
    title_->setObjectName(QStringLiteral("medicalAlertTitle"));
    title_->setStyleSheet(QStringLiteral("font-weight: 700;"));
    title_->setWordWrap(true);
    chevron_ = new platform::ui::TextLabel(titleRow_);
    row->addWidget(icon_);
    row->addWidget(title_, 1);
    row->addWidget(chevron_);
    column->addWidget(titleRow_);

    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("medicalAlertDetails"));
    auto *lines = new QVBoxLayout(details_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    for (const ChildAllergy &allergy : child_.allergies()) {
        auto *line = new QHBoxLayout();
        auto *badge = new platform::ui::TextLabel(details_);
        // The badge stays without text until retext() runs. The list keeps the severity beside
        // each label, so the wording can be renewed without rebuilding the rows; the labels
        // themselves belong to details_.
        badges_.append({badge, allergy.severity()});
        badge->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 800; border: 1px solid "
                                            "%1; border-radius: 6px;"
                                            " padding: 1px 6px;")
                                 .arg(ink.name()));
        line->addWidget(badge);
        line->addWidget(new platform::ui::TextLabel(allergy.allergen(), details_), 1);
        lines->addLayout(line);
    }
    for (const ChildCondition &condition : child_.conditions()) {
        auto *line = new QHBoxLayout();
        line->addWidget(iconLabel(QStringLiteral("health_and_safety"), ink, 16, details_));
        // A medication follows the name in brackets, as in "Asthma (inhaler)"; without one the
        // name stands alone.
        QString text = condition.conditionName();
        if (condition.medication())
            text += QStringLiteral(" (%1)").arg(*condition.medication());
        line->addWidget(new platform::ui::TextLabel(text, details_), 1);
        lines->addLayout(line);
    }
    column->addWidget(details_);
    // Needed although expanded_ already starts as false: this call hides the details and draws the
    // first chevron.
    setExpanded(false);
    retext();
}

QString MedicalAlertBanner::title() const
{
    return title_->text();
}

// Rebuilds the title and the badge labels in the current language. Only groups that have entries
// are counted: two allergies and no condition give one part, while two allergies and one condition
// give two parts joined by a comma.
void MedicalAlertBanner::retext()
{
    const auto texts = AppLocalizations::of(this);
    QStringList parts;
    if (!child_.allergies().isEmpty())
        parts << texts->plural(QStringLiteral("dailyLogAllergyCount"), child_.allergies().size());
    if (!child_.conditions().isEmpty())
        parts << texts->plural(QStringLiteral("dailyLogConditionCount"), child_.conditions().size());
    title_->setText(
        texts->format(QStringLiteral("dailyLogMedicalAlert"), {{QStringLiteral("parts"), parts.join(", ")}}));
    for (const auto &[badge, severity] : std::as_const(badges_))
        badge->setText(allergySeverityLabel(severity, *texts));
}

// Also redraws the chevron, which points to what a tap does next: expand_less while open,
// expand_more while closed. Setting the state it already has is harmless.
void MedicalAlertBanner::setExpanded(bool expanded)
{
    expanded_ = expanded;
    details_->setVisible(expanded);
    const QColor ink = child_.hasAllergyAlert() ? daily_log_palette::red() : daily_log_palette::amber();
    chevron_->setPixmap(KitIcons::pixmap(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                         ink, devicePixelRatioF()));
}

void MedicalAlertBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // The row's geometry and the event position are both in the banner's coordinates, so they
    // compare directly. A release over the details changes nothing, which leaves an open list open
    // while it is being touched.
    if (titleRow_->geometry().contains(event->position().toPoint()))
        setExpanded(!expanded_);
    QFrame::mouseReleaseEvent(event);
}

} // namespace zumbel

#include "moc_medical_alert_banner.cpp"
