/*
 * Lets the user choose one child from a searchable list in a bottom sheet. pick() opens the sheet
 * and waits; the search field and the class chips each store their filter and call refill(), which
 * rebuilds the rows from matching(). A tap on a row closes the sheet with that child's id, which
 * becomes the result of pick(). The full list of children stays untouched, so each filter change
 * starts from all of them.
 */
#include "app/features/admin/invite_child_picker.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/core/widgets/theme_colors.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace zumbel {

namespace {

// Chip key for no class filter. It shares the key space with the class ids, so no class may have
// this id.
const QString kAll = QStringLiteral("__all");

// One child row; a tap closes the sheet with the child's id.
class PickerRow : public QFrame {
public:
    // child and texts are used only during construction; the row keeps nothing but the id, so it
    // does not depend on the list it was built from.
    PickerRow(const Child &child, const AppLocalizations &texts, QWidget *parent) : QFrame(parent), id_(child.id())
    {
        setObjectName(QStringLiteral("inviteChildRow_") + child.id());
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(
            new ZumbelAvatar(child.photoUrl(), child.initials(), 20, false, std::nullopt, std::nullopt, {}, this));
        auto *column = new QVBoxLayout();
        column->setSpacing(0);
        auto *name = new platform::ui::TextLabel(child.fullName(), this);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        column->addWidget(name);
        auto *age = new platform::ui::TextLabel(child.ageDisplay(texts), this);
        age->setStyleSheet(QStringLiteral("color: %1;").arg(themeColors(parent).textSecondary.name()));
        column->addWidget(age);
        row->addLayout(column, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Other mouse buttons are ignored, so a right click does not choose a child.
        if (event->button() == Qt::LeftButton)
            SheetScaffold::closeWith(this, id_);
    }

private:
    QString id_;
};

} // namespace

// classes is needed only to build the chips and is not kept. texts_ is shared, because refill()
// needs it for as long as the picker lives.
InviteChildPicker::InviteChildPicker(std::shared_ptr<const AppLocalizations> texts, QList<Child> children,
                                     QList<SchoolClass> classes, QWidget *parent)
    : QWidget(parent), texts_(std::move(texts)), children_(std::move(children))
{
    setObjectName(QStringLiteral("inviteChildPicker"));
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::Above,
                            .titleStyle = {},
                            .frameMargins = QMargins(16, 0, 16, 8),
                            .frameSpacing = 8,
                            .margins = QMargins(0, 0, 0, 0),
                            .spacing = -1});
    QLabel *title = scaffold.title();
    title->setText(texts_->text(QStringLiteral("parentCodesSelectChild")));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title->setFont(bold);
    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("inviteChildSearch"));
    search_->setPlaceholderText(texts_->text(QStringLiteral("parentCodesSearch")));
    scaffold.addAbove(search_);
    // Without classes there is no chip row, and classId_ is never set by one, so only the search
    // narrows the list.
    if (!classes.isEmpty()) {
        classes_ = new platform::ui::ChoiceChips(platform::ui::ChoiceChips::ReTap::Keeps,
                                                 platform::ui::ChipGroup::Arrangement::ScrollRow, this);
        classes_->setObjectName(QStringLiteral("inviteChildClasses"));
        classes_->setShowCheckmark(false);
        QList<platform::ui::ChipOption> options{
            platform::ui::ChipOption(kAll, texts_->text(QStringLiteral("parentCodesAll")))};
        for (const SchoolClass &schoolClass : classes)
            options << platform::ui::ChipOption(schoolClass.id(), schoolClass.name());
        classes_->setOptions(options);
        // Selected before the connection is made, so this cannot start refill() while count_,
        // list_ and rows_ are still unset.
        classes_->setSelected(kAll);
        scaffold.addAbove(classes_);
        connect(classes_, &platform::ui::ChipGroup::selectionChanged, this, [this] {
            const QString key = classes_->selected().value_or(kAll);
            classId_ = key == kAll ? std::nullopt : std::optional(key);
            refill();
        });
    }
    count_ = new platform::ui::TextLabel(this);
    count_->setObjectName(QStringLiteral("inviteChildCount"));
    scaffold.addAbove(count_);
    list_ = scaffold.form();
    rows_ = scaffold.column();
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        refill();
    });
    // The first fill, with no filter entered yet. It needs count_, list_ and rows_, so it stays at
    // the end.
    refill();
}

// Filters and sorts using its arguments alone. Both filters must pass: the query may occur
// anywhere in the full name, regardless of case, and an empty query or an absent class id lets
// every child through.
QList<Child> InviteChildPicker::matching(QList<Child> children, const QString &query,
                                         const std::optional<QString> &classId)
{
    const QString needle = query.toLower();
    QList<Child> out;
    for (const Child &child : children) {
        if (!needle.isEmpty() && !child.fullName().toLower().contains(needle))
            continue;
        if (classId && child.classId() != classId)
            continue;
        out << child;
    }
    // Sorts by first name without regard to case. The stable sort keeps equal names in their
    // incoming order: Ben, anna, Anna becomes anna, Anna, Ben.
    std::stable_sort(out.begin(), out.end(),
                     [](const Child &a, const Child &b) { return a.firstName().toLower() < b.firstName().toLower(); });
    return out;
}

void InviteChildPicker::refill()
{
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // both need their own cleanup. deleteLater() puts off the widget's end until control is back
    // in the event loop. Taking index 0 each time empties the layout, as the remaining items move
    // up.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<Child> shown = matching(children_, query_, classId_);
    // Counts the children left after filtering: with 12 children of whom 3 match, the text gets 3.
    count_->setText(texts_->format(QStringLiteral("parentCodesChildCount"),
                                   {{QStringLiteral("count"), QString::number(shown.size())}}));
    if (shown.isEmpty()) {
        auto *none = new platform::ui::TextLabel(texts_->text(QStringLiteral("parentCodesNoChildren")), list_);
        none->setObjectName(QStringLiteral("inviteChildNone"));
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none);
    }
    for (const Child &child : shown)
        rows_->addWidget(new PickerRow(child, *texts_, list_));
}

// Focus is requested on showing rather than in the constructor, so the user can type a name
// straight away.
void InviteChildPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    search_->setFocus();
}

// texts, children and classes are taken by value and moved into the picker. The optional is passed
// on as the sheet returns it, so callers must handle an empty one.
QCoro::Task<std::optional<QString>> InviteChildPicker::pick(platform::ui::WindowHost *host,
                                                            std::shared_ptr<const AppLocalizations> texts,
                                                            QList<Child> children, QList<SchoolClass> classes)
{
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    // Start, minimum and maximum are equal, which pins the sheet to 85 percent: it keeps its
    // height when a search leaves only a few rows.
    options.initialFraction = 0.85;
    options.minFraction = 0.85;
    options.maxFraction = 0.85;
    auto *picker = new InviteChildPicker(std::move(texts), std::move(children), std::move(classes));
    auto showing = platform::ui::ModalSheet::show<QString>(host, picker, options);
    co_return co_await std::move(showing);
}

} // namespace zumbel

#include "moc_invite_child_picker.cpp"
