/*
 * Makes the building blocks of a family's page: header, notes, balance, child and parent tiles,
 * medical summary and invoice lines. Apart from label() and badge(), which are given a parent, the
 * widget builders hang their result under parent_ and return it without placing it in a layout;
 * that is left to the caller. Texts and colours are written in when a part is built and not
 * updated, so a change of theme, language or data needs new parts. Optional buttons come back
 * through pointer arguments for the caller to connect.
 */
#include "app/features/families/family_detail_parts.h"

#include "app/features/children/allergy_severity_label.h"
#include "app/features/families/family_texts.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/elided_text_label.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel::families {

using platform::ui::KitIcons;

namespace {

// These stay the same in every theme. The pale tones serve as tints, the deep ones as text and
// icons on them. Amber has no deep partner, so darker() makes one where needed.
const QColor kGreen(0x9D, 0xC4, 0x9C);
const QColor kDeepGreen(0x6B, 0x9E, 0x6A);
const QColor kAmber(0xF5, 0xC4, 0x30);
const QColor kRed(0xE7, 0x9A, 0x9A);
const QColor kDeepRed(0xC6, 0x4B, 0x4B);

// Writes a colour for style sheets, with alpha as a fraction from 0 to 1: kGreen at 0.25 becomes
// "rgba(157,196,156,0.25)".
QString rgba(const QColor &color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QLabel *iconLabel(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setPixmap(KitIcons::pixmap(name, size, color));
    return label;
}

// The icon's colour is fixed here, as these buttons are not restyled later.
QToolButton *iconButton(const QString &name, const QString &icon, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(KitIcons::icon(icon, 20, color));
    return button;
}

} // namespace

// Counts as a tap when the left button is let go inside the frame. A tool button in the tile takes
// its own clicks, so pressing "remove" does not also tap the tile.
void TapFrame::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

QColor DetailParts::statusColor(FeeAssignmentStatus status)
{
    // There is no default, so the compiler can warn about a status that has no case. Cancelled
    // leaves the switch and gets the grey below it, as would a value outside the list.
    switch (status) {
    case FeeAssignmentStatus::pending:
        return QColor(0xA5, 0xD4, 0xDC);
    case FeeAssignmentStatus::paid:
        return kGreen;
    case FeeAssignmentStatus::partial:
        return kAmber;
    case FeeAssignmentStatus::overdue:
        return kRed;
    case FeeAssignmentStatus::cancelled:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

// The common text of all parts. It wraps by default, so long names and notes grow downwards; a
// caller that needs one line must turn wrapping off, as outstandingCard() does for its sum.
QLabel *DetailParts::label(const QString &text, const QString &style, QWidget *parent) const
{
    auto *out = new platform::ui::TextLabel(text, parent);
    out->setStyleSheet(style);
    out->setWordWrap(true);
    return out;
}

// One colour gives both fill and text: the fill at 20 % opacity, the text darkened so that it can
// be read on it. darker(140) divides the brightness by 1.4, which takes amber from 245 to 175.
QWidget *DetailParts::badge(const QString &text, const QColor &color, QWidget *parent) const
{
    return label(text,
                 QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; font-size: 11px; "
                                "font-weight: 700;")
                     .arg(rgba(color, 0.2), color.darker(140).name()),
                 parent);
}

QWidget *DetailParts::header(const Family &family) const
{
    auto *box = new QWidget(parent_);
    box->setObjectName(QStringLiteral("familyHeader"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    auto *tile = label(initialOf(family.displayName(), QStringLiteral("F")),
                       QStringLiteral("background: %1; color: %2; border-radius: 14px; font-size: 26px; "
                                      "font-weight: 800;")
                           .arg(rgba(kGreen, 0.25), kDeepGreen.name()),
                       box);
    tile->setObjectName(QStringLiteral("familyHeaderInitial"));
    // A fixed square, so a wide letter or a long name beside it can't stretch the tile.
    tile->setFixedSize(60, 60);
    tile->setAlignment(Qt::AlignCenter);
    row->addWidget(tile);
    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    column->addWidget(
        label(family.displayName(),
              QStringLiteral("font-size: 20px; font-weight: 800; color: %1;").arg(colors_.textPrimary.name()), box));
    auto *counts = label(countsLine(texts_, family.childCount(), family.parentCount()),
                         QStringLiteral("font-size: 13px; color: %1;").arg(colors_.textSecondary.name()), box);
    counts->setObjectName(QStringLiteral("familyHeaderCounts"));
    column->addWidget(counts);
    // The text column takes all the spare width, so a long family name wraps beside the tile.
    row->addLayout(column, 1);
    return box;
}

QWidget *DetailParts::notesBanner(const QString &notes) const
{
    auto *box = new QFrame(parent_);
    box->setObjectName(QStringLiteral("familyNotes"));
    // The id selector keeps the fill on the box and off the icon and text inside. It has to match
    // the object name set above, or the banner loses its background.
    box->setStyleSheet(QStringLiteral("#familyNotes { background: %1; border-radius: 12px; }").arg(rgba(kAmber, 0.18)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    // Aligned to the top, so the icon stays by the first line when the notes run over several.
    row->addWidget(iconLabel(QStringLiteral("info"), 20, kAmber.darker(130), box), 0, Qt::AlignTop);
    row->addWidget(label(notes, QStringLiteral("color: %1;").arg(colors_.textPrimary.name()), box), 1);
    return box;
}

// Shows a sum that is already formatted as text; nothing is calculated here. The card reports taps
// through tapped(), and where they lead is up to the caller.
TapFrame *DetailParts::outstandingCard(const QString &amount) const
{
    auto *card = new TapFrame(parent_);
    card->setObjectName(QStringLiteral("familyOutstanding"));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(
        QStringLiteral("#familyOutstanding { background: %1; border-radius: 12px; }").arg(rgba(kRed, 0.18)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->addWidget(iconLabel(QStringLiteral("receipt"), 22, kDeepRed, card));
    row->addWidget(label(texts_.text(QStringLiteral("outstandingBalance")),
                         QStringLiteral("color: %1; font-weight: 700;").arg(kDeepRed.name()), card),
                   1);
    auto *sum = label(amount, QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(kDeepRed.name()),
                      card);
    sum->setObjectName(QStringLiteral("familyOutstandingAmount"));
    // The sum stays on one line, while the label before it has the stretch and does the wrapping.
    sum->setWordWrap(false);
    row->addWidget(sum);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, kDeepRed, card));
    return card;
}

QWidget *DetailParts::sectionHeader(const QString &title, const QString &actionLabel, QPushButton **action,
                                    const QString &actionName) const
{
    auto *box = new QWidget(parent_);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 10, 0, 0);
    row->addWidget(label(title.toUpper(),
                         QStringLiteral("font-size: 12px; font-weight: 800; letter-spacing: 1px; color: %1;")
                             .arg(colors_.textSecondary.name()),
                         box),
                   1);
    // The button needs both a label and a place to store its pointer. If either is missing,
    // *action is left as it was, so the caller should set its pointer to null before the call.
    if (!actionLabel.isEmpty() && action) {
        auto *button = new QPushButton(KitIcons::icon(QStringLiteral("add"), 18, kDeepGreen), QString(), box);
        // QPushButton reads "&" in its text as a shortcut mark, so the label goes through the
        // mnemonic helper and not through the constructor, which gets an empty text.
        platform::ui::setButtonText(button, actionLabel);
        button->setObjectName(actionName);
        button->setProperty("variant", QStringLiteral("text"));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        *action = button;
    }
    return box;
}

QWidget *DetailParts::errorText(const QString &text) const
{
    return label(text, QStringLiteral("color: %1;").arg(kDeepRed.name()), parent_);
}

QWidget *DetailParts::spinner() const
{
    auto *box = new QWidget(parent_);
    auto *row = new QHBoxLayout(box);
    // Equal stretches on both sides keep the spinner in the middle of the page's width.
    row->addStretch();
    row->addWidget(new platform::ui::Spinner(box));
    row->addStretch();
    return box;
}

QWidget *DetailParts::emptyChip(const QString &icon, const QString &text) const
{
    auto *box = new QFrame(parent_);
    box->setObjectName(QStringLiteral("familyEmptyChip"));
    box->setStyleSheet(
        QStringLiteral("#familyEmptyChip { background: %1; border-radius: 12px; }").arg(colors_.inputFill.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(iconLabel(icon, 20, colors_.textHint, box));
    row->addWidget(label(text, QStringLiteral("color: %1;").arg(colors_.textHint.name()), box), 1);
    return box;
}

// Builds a child's row with photo, name, class and age. Both a tap on the tile and its edit button
// come out as tapped(); unlinking has its own button, made only when the caller passes a pointer
// for it.
TapFrame *DetailParts::childTile(const Child &child, QToolButton **unlink) const
{
    auto *tile = new TapFrame(parent_);
    tile->setObjectName(QStringLiteral("familyChild_") + child.id());
    tile->setCursor(Qt::PointingHandCursor);
    // The name is read back for the selector, so it has to be set first: id 7 gives
    // "#familyChild_7". Passing the three values in one arg() call fills them in a single pass, so
    // a "%" in an id is not taken for a placeholder.
    tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(tile->objectName(), colors_.surface.name(), colors_.border.name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    row->addWidget(
        new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false, std::nullopt, std::nullopt, {}, tile));
    auto *column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(
        label(child.fullName(), QStringLiteral("font-weight: 700; color: %1;").arg(colors_.textPrimary.name()), tile));
    // A child without a class gets a translated note instead of an empty line.
    column->addWidget(label(child.className().value_or(texts_.text(QStringLiteral("noClassAssigned"))),
                            QStringLiteral("font-size: 12px; color: %1;").arg(colors_.textSecondary.name()), tile));
    row->addLayout(column, 1);
    row->addWidget(label(child.ageDisplay(texts_),
                         QStringLiteral("font-size: 12px; color: %1;").arg(colors_.textHint.name()), tile));
    auto *edit = iconButton(QStringLiteral("familyChildOpen"), QStringLiteral("edit"), colors_.textSecondary, tile);
    // Signal to signal: one connection to tapped() serves the tile and this button.
    QObject::connect(edit, &QToolButton::clicked, tile, &TapFrame::tapped);
    row->addWidget(edit);
    if (unlink) {
        *unlink = iconButton(QStringLiteral("familyChildUnlink"), QStringLiteral("link_off"), kDeepRed, tile);
        (*unlink)->setToolTip(texts_.text(QStringLiteral("removeFromFamilyTip")));
        // The tile owns the button, so the pointer handed back is good for as long as the tile
        // lives.
        row->addWidget(*unlink);
    }
    return tile;
}

// Builds a parent's tile from top to bottom: name and relationship, contact details, role badges,
// and whether an app account is linked. The edit and remove buttons are independent of each other;
// a null pointer leaves that button out, which gives a read-only tile when both are null.
TapFrame *DetailParts::parentTile(const ParentRecord &parent, QToolButton **edit, QToolButton **remove) const
{
    auto *tile = new TapFrame(parent_);
    tile->setObjectName(QStringLiteral("familyParent_") + parent.id());
    tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(tile->objectName(), colors_.surface.name(), colors_.border.name()));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 6, 10);
    column->setSpacing(6);
    auto *top = new QHBoxLayout();
    top->setSpacing(10);
    auto *square = label(initialOf(parent.fullName(), QStringLiteral("?")),
                         QStringLiteral("background: %1; color: %2; border-radius: 10px; font-size: 18px; "
                                        "font-weight: 800;")
                             .arg(rgba(kGreen, 0.25), kDeepGreen.name()),
                         tile);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    top->addWidget(square);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    names->addWidget(
        label(parent.fullName(), QStringLiteral("font-weight: 700; color: %1;").arg(colors_.textPrimary.name()), tile));
    names->addWidget(label(capitalize(parent.relationship()),
                           QStringLiteral("font-size: 12px; color: %1;").arg(colors_.textSecondary.name()), tile));
    top->addLayout(names, 1);
    if (edit) {
        *edit = iconButton(QStringLiteral("familyParentEdit"), QStringLiteral("edit"), colors_.textSecondary, tile);
        top->addWidget(*edit);
    }
    if (remove) {
        *remove = iconButton(QStringLiteral("familyParentRemove"), QStringLiteral("delete"), kDeepRed, tile);
        top->addWidget(*remove);
    }
    column->addLayout(top);
    // Captures by reference, which is fine because it is called only within this method. Each call
    // adds a line of its own under the name.
    const auto infoRow = [&](const QString &icon, const QString &text) {
        auto *row = new QHBoxLayout();
        row->addWidget(iconLabel(icon, 16, colors_.textSecondary, tile));
        row->addWidget(
            label(text, QStringLiteral("font-size: 13px; color: %1;").arg(colors_.textSecondary.name()), tile), 1);
        column->addLayout(row);
    };
    // Missing details leave no gap, since their row is not made at all.
    if (parent.email())
        infoRow(QStringLiteral("email"), *parent.email());
    if (parent.phone())
        infoRow(QStringLiteral("phone"), *parent.phone());
    auto *badges = new QHBoxLayout();
    badges->setSpacing(6);
    // Separate tests and no else, as one person can hold all three roles and then gets three
    // badges.
    if (parent.isPrimaryContact())
        badges->addWidget(badge(texts_.text(QStringLiteral("primaryContact")), kDeepGreen, tile));
    if (parent.isBillingContact())
        badges->addWidget(badge(texts_.text(QStringLiteral("billingBadge")), kAmber, tile));
    if (parent.isEmergencyContact())
        badges->addWidget(badge(texts_.text(QStringLiteral("emergency")), kRed, tile));
    // Pushes the badges to the left; without it they would spread over the width of the tile.
    badges->addStretch();
    column->addLayout(badges);
    // A user id on the record is what counts as linked. It decides the icon, the colour and the
    // text together, so the three can't disagree.
    const bool linked = parent.userId().has_value();
    auto *linkRow = new QHBoxLayout();
    const QColor linkColor = linked ? kDeepGreen : colors_.textHint;
    linkRow->addWidget(
        iconLabel(linked ? QStringLiteral("check_circle") : QStringLiteral("phone_iphone"), 14, linkColor, tile));
    auto *linkNote = label(texts_.text(linked ? QStringLiteral("appLinked") : QStringLiteral("notYetLinkedToApp")),
                           QStringLiteral("font-size: 12px; color: %1;").arg(linkColor.name()), tile);
    linkNote->setObjectName(QStringLiteral("familyParentAppNote"));
    linkRow->addWidget(linkNote, 1);
    column->addLayout(linkRow);
    return tile;
}

// Lists allergies and then conditions in one box, red when entries.alert is set and amber
// otherwise. The heading and the box are built even if both lists are empty, so the caller decides
// whether there is something to show.
QWidget *DetailParts::medicalSummary(const MedicalEntries &entries) const
{
    auto *section = new QWidget(parent_);
    section->setObjectName(QStringLiteral("familyMedicalSummary"));
    // Also kept as a dynamic property, so the alert state can be read from the widget without
    // looking at its colours.
    section->setProperty("alert", entries.alert);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(6);
    const QColor tone = entries.alert ? kRed : kAmber;
    auto *heading = new QHBoxLayout();
    heading->addWidget(iconLabel(entries.alert ? QStringLiteral("warning") : QStringLiteral("medical_services"), 20,
                                 tone.darker(130), section));
    heading->addWidget(label(texts_.text(QStringLiteral("medicalSummary")),
                             QStringLiteral("font-weight: 800; color: %1;").arg(colors_.textPrimary.name()), section),
                       1);
    column->addLayout(heading);
    auto *box = new QFrame(section);
    box->setObjectName(QStringLiteral("familyMedicalBox"));
    box->setStyleSheet(
        QStringLiteral("#familyMedicalBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(rgba(tone, 0.15), tone.name()));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(6);
    const QString text = QStringLiteral("color: %1;").arg(colors_.textPrimary.name());
    // Pairs here are allergy first, child second; the conditions below have the child first.
    for (const auto &[allergy, child] : entries.allergies) {
        auto *row = new QHBoxLayout();
        // The two gravest levels get a red badge, the others amber. This goes by the single
        // allergy, whatever the tone of the box.
        const bool severe = allergy.severity() == AllergenSeverity::severe ||
            allergy.severity() == AllergenSeverity::anaphylactic;
        row->addWidget(badge(allergySeverityLabel(allergy.severity(), texts_), severe ? kRed : kAmber, box));
        row->addWidget(label(child.firstName() + QStringLiteral(": ") + allergy.allergen(), text, box), 1);
        rows->addLayout(row);
    }
    // Extra space is needed only where one list follows the other, so a single list gets none.
    if (!entries.allergies.isEmpty() && !entries.conditions.isEmpty())
        rows->addSpacing(4);
    for (const auto &[child, condition] : entries.conditions) {
        auto *row = new QHBoxLayout();
        row->addWidget(iconLabel(QStringLiteral("healing"), 16, colors_.textSecondary, box));
        // With medication the line reads "Mia: Asthma (Inhaler)"; without it the brackets are left
        // out and it ends at "Mia: Asthma".
        QString line = child.firstName() + QStringLiteral(": ") + condition.conditionName();
        if (condition.medication())
            line += QStringLiteral(" (") + *condition.medication() + QLatin1Char(')');
        row->addWidget(label(line, text, box), 1);
        rows->addLayout(row);
    }
    column->addWidget(box);
    return section;
}

// Shows one invoice line: a status dot, child and fee, and the sums at the right. The amounts in
// figure are finished texts, so this method does no arithmetic or formatting.
QWidget *DetailParts::billingTile(const FeeAssignmentWithDetails &line, const LineFigure &figure) const
{
    auto *tile = new QFrame(parent_);
    tile->setObjectName(QStringLiteral("familyBillingTile"));
    tile->setStyleSheet(
        QStringLiteral("#familyBillingTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(colors_.surface.name(), colors_.border.name()));
    // The dot takes the status colour as it is, while the amount uses a darker shade of it, since
    // the pale tones are hard to read as text.
    const QColor color = statusColor(line.status());
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    auto *dot = new platform::ui::TextLabel(tile);
    dot->setFixedSize(10, 10);
    // Half of the 10 pixel size as radius turns the square into a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    row->addWidget(dot);
    // This text is cut short with an ellipsis where label() would wrap, so a long fee name doesn't
    // make the tile taller.
    auto *what = new platform::ui::ElidedTextLabel(tile);
    what->setFullText(line.childFirstName() + QStringLiteral(" — ") + line.feeName(), 260);
    what->setStyleSheet(QStringLiteral("color: %1;").arg(colors_.textPrimary.name()));
    row->addWidget(what, 1);
    auto *sums = new QVBoxLayout;
    sums->setSpacing(0);
    auto *sum = new platform::ui::TextLabel(figure.amount, tile);
    sum->setObjectName(QStringLiteral("familyBillingTileAmount"));
    sum->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(color.darker(130).name()));
    sums->addWidget(sum, 0, Qt::AlignRight);
    // An empty billedOf means there is no second figure to show, and the amount then stands alone.
    if (!figure.billedOf.isEmpty()) {
        auto *billed = new platform::ui::TextLabel(figure.billedOf, tile);
        billed->setObjectName(QStringLiteral("familyBillingTileBilled"));
        billed->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors_.textSecondary.name()));
        sums->addWidget(billed, 0, Qt::AlignRight);
    }
    row->addLayout(sums);
    return tile;
}

QWidget *DetailParts::note(const QString &text, const QString &name) const
{
    auto *out = label(text, QStringLiteral("font-size: 13px; color: %1;").arg(colors_.textSecondary.name()), parent_);
    // The name comes from the caller, so several notes on one page can be told apart.
    out->setObjectName(name);
    return out;
}

} // namespace zumbel::families

#include "moc_family_detail_parts.cpp"
