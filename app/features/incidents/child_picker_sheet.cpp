/*
 * Lets the user pick one child from a searchable list and hands that child back to the awaiting
 * caller. pick() builds the sheet, shows it and waits; the constructor sets up the fixed part
 * above the list and fills the rows. Each change of the search text is stored in query_ and leads
 * to refill(), which rebuilds the rows from children_, itself never narrowed. A tap on a row
 * closes the sheet with its child, which completes the wait in pick().
 */
#include "app/features/incidents/child_picker_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/features/incidents/tappable_card.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

ChildPickerSheet::ChildPickerSheet(std::shared_ptr<const AppLocalizations> texts, QList<Child> children,
                                   std::optional<QString> markedId, std::optional<QString> title,
                                   std::optional<QString> subtitle, QWidget *parent)
    : QWidget(parent), texts_(std::move(texts)), children_(std::move(children)), markedId_(std::move(markedId))
{
    setObjectName(QStringLiteral("childPickerSheet"));
    const KitColors colors = KitColors::of(parent);
    // The scaffold is a local helper; the title, subtitle, search field, count and line go above
    // the form, so refill() can empty the row column without touching them.
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::Above,
                            .titleName = QStringLiteral("childPickerTitle"),
                            .titleStyle = {},
                            .frameMargins = QMargins(20, 4, 20, 12),
                            .frameSpacing = 10,
                            .margins = QMargins(0, 0, 0, 0),
                            .spacing = 4});
    scaffold.title()->setText(title.value_or(texts_->text(QStringLiteral("incidentSelectChild"))));
    scaffold.title()->setProperty("textRole", QStringLiteral("titleLarge"));
    if (subtitle) {
        auto *under = new platform::ui::TextLabel(*subtitle, this);
        under->setObjectName(QStringLiteral("childPickerSubtitle"));
        under->setWordWrap(true);
        under->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
        scaffold.addAbove(under);
    }
    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("childPickerSearch"));
    search_->setPlaceholderText(texts_->text(QStringLiteral("incidentSearchNameOrClass")));
    scaffold.addAbove(search_);
    count_ = new platform::ui::TextLabel(this);
    count_->setObjectName(QStringLiteral("childPickerCount"));
    count_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
    scaffold.addAbove(count_);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    scaffold.addAbove(line);
    list_ = scaffold.form();
    rows_ = scaffold.column();

    // query_ keeps the text as typed, since the message for no match shows it; lower-casing is
    // left to filtered().
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        refill();
    });
    // No text change has happened yet, so the first rows must be filled by hand.
    refill();
}

// The arguments are taken by value because they are moved into the sheet, which lives on while
// this coroutine is suspended.
QCoro::Task<std::optional<Child>> ChildPickerSheet::pick(platform::ui::WindowHost *host,
                                                         std::shared_ptr<const AppLocalizations> texts,
                                                         QList<Child> children, std::optional<QString> markedId,
                                                         std::optional<QString> title, std::optional<QString> subtitle)
{
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    // Start, minimum and maximum are equal, which fixes the height at 0.85 and leaves no range for
    // resizing.
    options.initialFraction = 0.85;
    options.minFraction = 0.85;
    options.maxFraction = 0.85;
    auto *sheet = new ChildPickerSheet(std::move(texts), std::move(children), std::move(markedId), std::move(title),
                                       std::move(subtitle), host);
    // The type given to show() has to match what a row passes to closeWith(), a Child.
    auto showing = platform::ui::ModalSheet::show<Child>(host, sheet, options);
    std::optional<Child> chosen = co_await std::move(showing);
    co_return chosen;
}

// Sorts its own copy, so the caller's list keeps its order. The match ignores case and may be
// anywhere in the name or class: "RO" becomes "ro" and keeps both "Rosa Lind" and a child in class
// "Sparrows". Blanks in the query are not trimmed and count as part of it.
QList<Child> ChildPickerSheet::filtered(QList<Child> children, const QString &query)
{
    sortChildren(children);
    const QString q = query.toLower();
    if (q.isEmpty())
        return children;
    QList<Child> kept;
    // A child without a class is compared as an empty string, which cannot contain a non-empty
    // query, so the name alone decides.
    for (const Child &child : children)
        if (child.fullName().toLower().contains(q) || child.className().value_or(QString()).toLower().contains(q))
            kept << child;
    return kept;
}

void ChildPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The zero timer sets the focus after the show event has been handled. With search_ as the
    // context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, search_, [search = search_] { search->setFocus(); });
}

// Rebuilds all rows for the current query. Deleting them at once is possible because this runs
// from the constructor and from typing, not from a row's own click.
void ChildPickerSheet::refill()
{
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Child> shown = filtered(children_, query_);
    // Set before the empty case is handled, so the count also follows the query down to 0.
    count_->setText(texts_->plural(QStringLiteral("incidentChildCount"), shown.size()));
    // With no match the message is the sole entry, as the loop below then has nothing to add.
    if (shown.isEmpty()) {
        auto *none = new platform::ui::TextLabel(
            texts_->format(QStringLiteral("incidentNoChildrenMatch"), {{QStringLiteral("query"), query_}}), list_);
        none->setObjectName(QStringLiteral("childPickerNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        none->setContentsMargins(0, 32, 0, 0);
        rows_->addWidget(none);
    }
    for (const Child &child : shown)
        rows_->addWidget(rowFor(child));
}

// Builds one row from left to right: avatar, name with an optional class below it, an optional
// allergy icon, and the end icon.
QWidget *ChildPickerSheet::rowFor(const Child &child)
{
    const KitColors colors = KitColors::of(this);
    auto *row = new TappableCard(list_);
    // The child's id makes the object name differ from row to row.
    row->setObjectName(QStringLiteral("pickerRow_") + child.id());
    row->setColors(Qt::transparent, QColor(), 0);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto *avatar = new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false);
    avatar->setParent(row);
    layout->addWidget(avatar);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    auto *name = new platform::ui::TextLabel(child.fullName(), row);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    names->addWidget(name);
    if (child.className()) {
        auto *klass = new platform::ui::TextLabel(*child.className(), row);
        klass->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.textSecondary.name()));
        names->addWidget(klass);
    }
    // The stretch gives the names the spare width, which pushes the icons to the right edge and
    // lines them up across rows.
    layout->addLayout(names, 1);
    if (child.hasAllergyAlert()) {
        auto *alert = new platform::ui::TextLabel(row);
        alert->setObjectName(QStringLiteral("allergyAlert"));
        alert->setPixmap(KitIcons::pixmap(QStringLiteral("warning"), 20, colors.danger()));
        layout->addWidget(alert);
    }
    // Without a marked id no row matches and each gets the chevron; otherwise the child with that
    // id gets the check mark.
    const bool marked = markedId_ && *markedId_ == child.id();
    auto *end = new platform::ui::TextLabel(row);
    end->setPixmap(KitIcons::pixmap(marked ? QStringLiteral("check_circle") : QStringLiteral("chevron_right"), 22,
                                    marked ? colors.brand : colors.textHint));
    layout->addWidget(end);
    // Captures the child by value: the reference points into the local list in refill(), which is
    // gone by the time of a tap.
    connect(row, &TappableCard::clicked, this, [this, child] { SheetScaffold::closeWith(this, child); });
    return row;
}

} // namespace zumbel

#include "moc_child_picker_sheet.cpp"
