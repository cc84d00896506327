/*
 * Shows a searchable list of children with checkboxes and keeps the tagged ids in selected_.
 * Typing, ticking and the two bulk buttons change query_ or selected_ and then call render, which
 * rebuilds the rows from those two. Since the selection lives apart from the rows, a child
 * filtered out by the search stays tagged. The Done button emits the selection as it then stands.
 */
#include "app/features/photos/tag_children_sheet.h"

#include "app/core/widgets/sheet_scaffold.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/search_field.h"
#include "platform/ui/text_label.h"
#include "shared/zumbel_avatar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

// The children and the tagged ids are the sheet's own, but the texts are kept as a pointer and
// must outlive the sheet, because each render reads them.
TagChildrenSheet::TagChildrenSheet(const AppLocalizations &texts, QList<Child> children, QStringList tagged,
                                   QWidget *parent)
    : QWidget(parent), texts_(&texts), children_(std::move(children)), selected_(std::move(tagged))
{
    setObjectName(QStringLiteral("tagChildrenSheet"));
    SheetScaffold scaffold(this,
                           {.title = SheetScaffoldOptions::Title::None,
                            .frameMargins = QMargins(20, 8, 20, 16),
                            .frameSpacing = 12,
                            .margins = QMargins(0, 0, 0, 0),
                            .spacing = 4});

    auto *head = new QHBoxLayout;
    auto *title = new platform::ui::TextLabel(texts.text(QStringLiteral("photosTagChildren")), this);
    title->setProperty("textRole", QStringLiteral("sheetTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    count_ = new platform::ui::TextLabel(this);
    count_->setObjectName(QStringLiteral("tagSheetCount"));
    head->addWidget(title, 1);
    head->addWidget(count_);
    scaffold.addAbove(head);

    search_ = new platform::ui::SearchField(this);
    search_->setObjectName(QStringLiteral("tagSheetSearch"));
    search_->setPlaceholderText(texts.text(QStringLiteral("photosSearchByName")));
    scaffold.addAbove(search_);

    auto *actions = new QHBoxLayout;
    auto *all = new QPushButton(this);
    platform::ui::setButtonText(all, texts.text(QStringLiteral("photosSelectAllVisible")));
    all->setObjectName(QStringLiteral("tagSheetSelectAll"));
    all->setFlat(true);
    auto *clear = new QPushButton(this);
    platform::ui::setButtonText(clear, texts.text(QStringLiteral("photosClearAll")));
    clear->setObjectName(QStringLiteral("tagSheetClearAll"));
    clear->setFlat(true);
    actions->addWidget(all);
    actions->addWidget(clear);
    actions->addStretch();
    scaffold.addAbove(actions);
    // Rows get list_ as parent and listColumn_ as layout. Both, like count_ and done_, must be set
    // before the first render at the end of the constructor.
    list_ = scaffold.form();
    listColumn_ = scaffold.column();

    done_ = new QPushButton(this);
    done_->setObjectName(QStringLiteral("tagSheetDone"));
    done_->setMinimumHeight(48);
    scaffold.addBelow(done_);

    // The query is lowered once here and each name in listed(), so the comparison ignores case.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text.toLower();
        render();
    });
    connect(all, &QPushButton::clicked, this, [this] {
        // Adds only children that pass the current search and leaves earlier choices alone. With A
        // tagged and A and B listed, the selection becomes A, B; the contains test keeps A from
        // appearing twice.
        for (const Child &child : listed())
            if (!selected_.contains(child.id()))
                selected_ << child.id();
        render();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        // Unlike selecting all, this also drops children the search is hiding.
        selected_.clear();
        render();
    });
    connect(done_, &QPushButton::clicked, this, [this] { emit done(selected_); });
    render();
}

QList<Child> TagChildrenSheet::listed() const
{
    QList<Child> out;
    // An empty query lists everyone; otherwise it may match anywhere in the full name, so "ann"
    // finds "Hannah". The order of children_ is kept.
    for (const Child &child : children_)
        if (query_.isEmpty() || child.fullName().toLower().contains(query_))
            out << child;
    return out;
}

void TagChildrenSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Puts the cursor in the search field each time the sheet is shown, so a name can be typed at
    // once.
    search_->setFocus();
}

void TagChildrenSheet::toggle(const QString &childId, bool on)
{
    // An id is added at most once, which keeps the count in render equal to the number of tagged
    // children. Removing an id that is not there changes nothing.
    if (on && !selected_.contains(childId))
        selected_ << childId;
    else if (!on)
        selected_.removeAll(childId);
    render();
}

// Rebuilds the rows from scratch instead of updating them, so both the filter and the ticks come
// straight from query_ and selected_. The count appears twice, beside the title and on the Done
// button, and both are refreshed here.
void TagChildrenSheet::render()
{
    const auto colors = platform::ui::KitColors::of(this);
    count_->setText(texts_->format(QStringLiteral("photosSheetSelected"),
                                   {{QStringLiteral("count"), QString::number(selected_.size())}}));
    count_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    platform::ui::setButtonText(done_,
                                texts_->format(QStringLiteral("photosDoneTagged"),
                                               {{QStringLiteral("count"), QString::number(selected_.size())}}));
    // takeAt hands over the layout item but does not delete its widget, so both are disposed of
    // here. The widget must wait for deleteLater: render can be running inside the toggled signal
    // of a checkbox in this very row, and deleting the sender at once would pull it away during
    // its own signal.
    while (QLayoutItem *item = listColumn_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const Child &child : listed()) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("tagRow_") + child.id());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        line->addWidget(
            new ZumbelAvatar(child.photoUrl(), child.initials(), 18, false, std::nullopt, std::nullopt, {}, row));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        auto *name = new platform::ui::TextLabel(child.fullName(), row);
        auto *className = new platform::ui::TextLabel(child.className().value_or(QString()), row);
        className->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
        names->addWidget(name);
        names->addWidget(className);
        line->addLayout(names, 1);
        auto *check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("tagCheck_") + child.id());
        // Set before the signal is connected; otherwise a ticked row would call toggle, and
        // through it render, while the rows are still being built.
        check->setChecked(selected_.contains(child.id()));
        // The id is captured by value because the child belongs to a temporary list that ends with
        // the loop, while the connection lives as long as the checkbox.
        connect(check, &QCheckBox::toggled, this, [this, id = child.id()](bool on) { toggle(id, on); });
        line->addWidget(check);
        listColumn_->addWidget(row);
    }
}

} // namespace zumbel

#include "moc_tag_children_sheet.cpp"
