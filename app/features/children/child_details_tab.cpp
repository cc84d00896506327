/*
 * Builds the cards of a child's details from one Child value and a set of texts. setChild throws
 * away the previous container widget and fills a new one from top to bottom with the small helpers
 * for cards, rows, pills and dividers, so no card is ever updated in place. Optional parts the
 * child lacks are left out rather than shown empty. The tab does not navigate: its quick action
 * buttons only emit signals, and whoever connects to them decides where to go.
 */
#include "app/features/children/child_details_tab.h"

#include "app/core/widgets/theme_colors.h"
#include "app/features/children/allergy_severity_label.h"
#include "app/features/children/child_form_parts.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/section_card.h"
#include "platform/ui/text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitIcons;
using platform::ui::SectionCard;
using platform::ui::withOpacity;

namespace {

// kRed stands for danger or refusal (banner, grave severities, action pill, missing consent,
// incidents); kGreen marks the details card and a granted consent.
const QColor kRed(0xE7, 0x9A, 0x9A);
const QColor kGreen(0x9D, 0xC4, 0x9C);

// Word wrap lets free text, such as a reaction or a note, grow downwards instead of widening its
// card.
QLabel *wrapped(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *label = new platform::ui::TextLabel(text, parent);
    label->setWordWrap(true);
    zumbel::restyle(label, style);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The name becomes the object name and stays the same in every language, while the title is shown
// text. Callers add their rows through contentLayout().
SectionCard *card(const QString &name, const QString &title, const QString &icon, const QColor &accent, QWidget *parent)
{
    auto *section = new SectionCard(title, parent);
    section->setObjectName(name);
    section->setIconName(icon, accent);
    section->contentLayout()->setSpacing(10);
    return section;
}

// Icon tile, label, value at the end of the row.
QWidget *detailRow(const QString &name, const QString &label, const QString &value, const QString &icon,
                   std::optional<QColor> valueColor, const ZumbelAdaptiveColors &colors, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *tile = new platform::ui::TextLabel(row);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(KitIcons::pixmap(icon, 18, colors.textSecondary));
    zumbel::restyle(tile, QStringLiteral("background: %1; border-radius: 8px;").arg(colors.inputFill.name()));
    layout->addWidget(tile);
    auto *labelText = new platform::ui::TextLabel(label, row);
    zumbel::restyle(labelText, QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    // The stretch hands the spare width to the label, so the value keeps its own size.
    layout->addWidget(labelText, 1);
    auto *valueText = new platform::ui::TextLabel(value, row);
    // The name goes on the value label, not on the row, so a lookup by it yields the text that
    // varies with the child.
    valueText->setObjectName(name);
    zumbel::restyle(valueText,
                    QStringLiteral("font-weight: 700; color: %1;").arg(valueColor.value_or(colors.textPrimary).name()));
    layout->addWidget(valueText);
    return row;
}

// The icon and the text in the pill's colour on a pale tint of it.
QWidget *infoPill(const QString &icon, const QColor &color, const QString &text, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("childInfoPill"));
    // The selector keeps background and radius on the frame itself; without it the rule would
    // cascade to the labels inside. HexArgb keeps the alpha, which the default name() format
    // drops: with an alpha of 0.08, kRed is written #14e79a9a rather than a solid #e79a9a.
    zumbel::restyle(pill,
                    QStringLiteral("QFrame#childInfoPill { background: %1; border-radius: 8px; }")
                        .arg(withOpacity(color, 0.08).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto *symbol = new platform::ui::TextLabel(pill);
    symbol->setObjectName(QStringLiteral("childInfoPillIcon"));
    symbol->setPixmap(KitIcons::pixmap(icon, 16, color));
    // Top alignment keeps the icon beside the first line when the text wraps to several.
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto *label = new platform::ui::TextLabel(text, pill);
    label->setObjectName(QStringLiteral("childInfoPillText"));
    label->setWordWrap(true);
    // darker(150) divides the colour's brightness by 1.5, so kRed's strongest channel falls from
    // 231 to 154 and the text stands out from the pale tint made of the same colour.
    zumbel::restyle(label, QStringLiteral("color: %1; background: transparent;").arg(color.darker(150).name()));
    row->addWidget(label, 1);
    return pill;
}

} // namespace

// The outer layout is made once and lives as long as the tab; only the container inside it is
// replaced. Until the first setChild the tab is empty.
ChildDetailsTab::ChildDetailsTab(QWidget *parent) : QWidget(parent), column_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("childDetailsTab"));
    column_->setContentsMargins(16, 16, 16, 32);
}

// Severe and anaphylactic share one colour, so only the label tells them apart. The return after
// the switch catches a value outside the enumerators and shows it as the gravest.
QColor ChildDetailsTab::severityColor(AllergenSeverity severity)
{
    switch (severity) {
    case AllergenSeverity::mild:
        return QColor(0xF5, 0xC4, 0x30);
    case AllergenSeverity::moderate:
        return QColor(0xE8, 0xB8, 0x9A);
    case AllergenSeverity::severe:
    case AllergenSeverity::anaphylactic:
        return kRed;
    }
    return kRed;
}

// Keeps the order of the child's allergies and gives an empty string when none is grave enough.
// With Peanut anaphylactic, Milk mild and Egg severe, and English labels, the result is "Peanut
// (Anaphylactic), Egg (Severe)"; Milk is skipped.
QString ChildDetailsTab::alertLine(const Child &child, const AppLocalizations &texts)
{
    QStringList parts;
    for (const ChildAllergy &allergy : child.allergies())
        if (allergy.severity() == AllergenSeverity::severe || allergy.severity() == AllergenSeverity::anaphylactic)
            parts << allergy.allergen() + QStringLiteral(" (") + allergySeverityLabel(allergy.severity(), texts) +
                    QLatin1Char(')');
    return parts.join(QStringLiteral(", "));
}

// Safe to call again with a changed child or language, as nothing of the earlier cards survives.
// For the same reason, pointers to widgets inside the cards must not be kept from one call to the
// next.
void ChildDetailsTab::setChild(const Child &child, const AppLocalizations &texts)
{
    // Deleting the container destroys all cards in it and also takes it out of column_, since a
    // layout drops the item of a destroyed widget. On the first call cards_ is null and the delete
    // does nothing.
    delete cards_;
    cards_ = new QWidget(this);
    column_->addWidget(cards_);
    auto *column = new QVBoxLayout(cards_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Read anew on each call, because the colours are baked into the style strings and pixmaps
    // below and would not follow a theme change by themselves.
    const auto colors = themeColors(this);
    const QLocale locale = texts.locale();
    // Holds a reference to texts, so it must stay within this call and not be captured by a
    // connected slot.
    const auto t = [&texts](const char *key) { return texts.text(QString::fromLatin1(key)); };

    // The child decides whether the banner appears, while alertLine picks its text by severity.
    // The two rules have to agree, or the banner would stand there with an empty line.
    if (child.hasAllergyAlert()) {
        auto *banner = new QFrame(cards_);
        banner->setObjectName(QStringLiteral("allergyAlertBanner"));
        zumbel::restyle(banner,
                        QStringLiteral("#allergyAlertBanner { background: %1; border: 1px solid %2; "
                                       "border-radius: 16px; }")
                            .arg(withOpacity(kRed, 0.12).name(QColor::HexArgb), kRed.name()));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 12, 14, 12);
        auto *tile = new platform::ui::TextLabel(banner);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(KitIcons::pixmap(QStringLiteral("warning"), 22, Qt::white));
        zumbel::restyle(tile, QStringLiteral("background: %1; border-radius: 10px;").arg(kRed.name()));
        row->addWidget(tile);
        auto *texts2 = new QVBoxLayout();
        texts2->addWidget(wrapped(t("allergyAlert"), banner,
                                  QStringLiteral("color: %1; font-weight: 800;").arg(kRed.darker(140).name())));
        auto *line = wrapped(alertLine(child, texts), banner,
                             QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
        line->setObjectName(QStringLiteral("allergyAlertLine"));
        texts2->addWidget(line);
        row->addLayout(texts2, 1);
        column->addWidget(banner);
    }

    auto *details = card(QStringLiteral("detailsCard"), t("details"), QStringLiteral("info_outline"), kGreen, cards_);
    auto *dl = details->contentLayout();
    dl->addWidget(detailRow(QStringLiteral("detailAge"), t("age"), child.ageDisplay(texts), QStringLiteral("cake"),
                            std::nullopt, colors, details));
    // The pattern fixes day, month name and year in that order, and the locale supplies the
    // month's name: 2021-03-05 reads "5 March 2021" in English.
    dl->addWidget(detailRow(QStringLiteral("detailDateOfBirth"), t("dateOfBirth"),
                            locale.toString(child.dateOfBirth(), QStringLiteral("d MMMM yyyy")),
                            QStringLiteral("calendar_today"), std::nullopt, colors, details));
    // A child without a gender gets no row. genderShown translates the values the forms write and
    // shows any other value with its first letter upper-cased.
    if (child.gender())
        dl->addWidget(detailRow(QStringLiteral("detailGender"), t("gender"),
                                child_form::genderShown(*child.gender(), texts), QStringLiteral("person_outline"),
                                std::nullopt, colors, details));
    dl->addWidget(detailRow(QStringLiteral("detailEnrolled"), t("enrolled"),
                            locale.toString(child.enrollmentDate(), QStringLiteral("d MMMM yyyy")),
                            QStringLiteral("school"), std::nullopt, colors, details));
    // Text, icon and colour all hang on the same flag, so a change to one case has to touch all
    // three.
    dl->addWidget(detailRow(QStringLiteral("detailPhotoConsent"), t("photoConsent"),
                            child.photoConsent() ? t("granted") : t("notGranted"),
                            child.photoConsent() ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                            child.photoConsent() ? kGreen : kRed, colors, details));
    column->addWidget(details);

    if (!child.allergies().isEmpty()) {
        auto *allergies = card(QStringLiteral("allergiesCard"), t("allergies"), QStringLiteral("warning_amber"),
                               QColor(0xF5, 0xC4, 0x30), cards_);
        // Counted by index because a divider goes before each entry except the first: three
        // allergies get two dividers, and none sits at the card's edge.
        for (int i = 0; i < child.allergies().size(); ++i) {
            const ChildAllergy &allergy = child.allergies()[i];
            if (i > 0)
                allergies->contentLayout()->addWidget(divider(allergies));
            auto *head = new QHBoxLayout();
            head->addWidget(wrapped(allergy.allergen(), allergies, QStringLiteral("font-weight: 700;")), 1);
            // One severity colour serves the badge twice, as a 0.12 tint behind and darkened in
            // front, so a new colour in severityColor changes both.
            const QColor sc = severityColor(allergy.severity());
            auto *badge = new platform::ui::TextLabel(allergySeverityLabel(allergy.severity(), texts), allergies);
            zumbel::restyle(badge,
                            QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; "
                                           "font-weight: 700; font-size: 11px;")
                                .arg(withOpacity(sc, 0.12).name(QColor::HexArgb), sc.darker(140).name()));
            head->addWidget(badge);
            allergies->contentLayout()->addLayout(head);
            // Reaction and required action are independent of each other: an allergy may show
            // both, either, or just its head line.
            if (allergy.reactionDescription())
                allergies->contentLayout()->addWidget(wrapped(*allergy.reactionDescription(), allergies));
            if (allergy.actionRequired())
                allergies->contentLayout()->addWidget(
                    infoPill(QStringLiteral("medical_services"), kRed, *allergy.actionRequired(), allergies));
        }
        column->addWidget(allergies);
    }

    if (!child.conditions().isEmpty()) {
        auto *conditions = card(QStringLiteral("conditionsCard"), t("medicalConditions"),
                                QStringLiteral("health_and_safety"), QColor(0x5F, 0x8F, 0xC8), cards_);
        // Same layout rule as for the allergies: dividers only between entries, and each optional
        // part added only when present.
        for (int i = 0; i < child.conditions().size(); ++i) {
            const ChildCondition &condition = child.conditions()[i];
            if (i > 0)
                conditions->contentLayout()->addWidget(divider(conditions));
            conditions->contentLayout()->addWidget(
                wrapped(condition.conditionName(), conditions, QStringLiteral("font-weight: 700;")));
            if (condition.description())
                conditions->contentLayout()->addWidget(wrapped(*condition.description(), conditions));
            // The medication's name is put into a translated sentence through the "medication"
            // placeholder, so each language can place it where its grammar needs it.
            if (condition.medication())
                conditions->contentLayout()->addWidget(
                    infoPill(QStringLiteral("medication"), QColor(0x5F, 0x8F, 0xC8),
                             texts.format(QStringLiteral("medicationWith"),
                                          {{QStringLiteral("medication"), *condition.medication()}}),
                             conditions));
            if (condition.actionPlan())
                conditions->contentLayout()->addWidget(infoPill(QStringLiteral("checklist"), QColor(0x6B, 0x9E, 0x6A),
                                                                *condition.actionPlan(), conditions));
        }
        column->addWidget(conditions);
    }

    // A missing note and an empty one both give no card. Nothing is trimmed here, so a note of
    // spaces alone still gets one.
    const auto notes = [&](const char *name, const char *title, const char *icon, const std::optional<QString> &text) {
        if (!text || text->isEmpty())
            return;
        auto *section = card(QString::fromLatin1(name), t(title), QString::fromLatin1(icon), QColor(0xE8, 0xB8, 0x9A),
                             cards_);
        section->contentLayout()->addWidget(wrapped(*text, section));
        column->addWidget(section);
    };
    notes("medicalNotesCard", "medicalNotes", "medical_services", child.medicalNotes());
    notes("dietaryNotesCard", "dietaryNotes", "restaurant", child.dietaryNotes());

    auto *actions = card(QStringLiteral("quickActionsCard"), t("quickActions"), QStringLiteral("bolt"),
                         QColor(0xF5, 0xC4, 0x30), cards_);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Returns the button so that the call can be wrapped in a connect. Buttons line up in the
    // order of the calls, and the captures by reference tie the lambda to this function.
    const auto action = [&](const char *name, const char *label, const char *icon, const QColor &color) {
        auto *button = new QPushButton(actions);
        platform::ui::setButtonText(button, t(label));
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(KitIcons::icon(QString::fromLatin1(icon), 18, color.darker(130)));
        zumbel::restyle(button,
                        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                       "12px; padding: 10px 16px; font-weight: 700; }")
                            .arg(withOpacity(color, 0.10).name(QColor::HexArgb), color.darker(150).name()));
        buttons->addWidget(button);
        return button;
    };
    // The log is opened by class, so a child without one gets no button for it, while the
    // incidents button is there for each child. The profile screen checks the class again before
    // it navigates.
    if (child.classId())
        connect(action("childDailyLogButton", "dailyLog", "note_alt", QColor(0xF5, 0xC4, 0x30)), &QPushButton::clicked,
                this, &ChildDetailsTab::dailyLogRequested);
    // The click is passed straight on as the tab's own signal. The connection ends with the
    // button, so repeated setChild calls do not make one click emit twice.
    connect(action("childIncidentsButton", "incidents", "report", kRed), &QPushButton::clicked, this,
            &ChildDetailsTab::incidentsRequested);
    buttons->addStretch();
    actions->contentLayout()->addLayout(buttons);
    column->addWidget(actions);
    // Takes up spare height, so a child with few cards has them at the top instead of spread over
    // the page.
    column->addStretch();
}

} // namespace zumbel

#include "moc_child_details_tab.cpp"
