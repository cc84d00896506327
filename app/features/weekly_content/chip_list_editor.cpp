/*
 * Edits a list of short texts as chips without changing its own copy on a user's action: add() and
 * remove() emit a new list, and items_ and the chips change only when setItems() is called with
 * it. Enter, leaving the field, the add button and a press elsewhere in the window all end in
 * add(), which empties the field, so overlapping triggers add a text once. rebuildChips() matches
 * chips to items by position, which the index held by each remove button relies on.
 */
#include "app/features/weekly_content/chip_list_editor.h"

#include "platform/ui/flow_layout.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

ChipListEditor::ChipListEditor(const QString &name, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    chips_ = new QWidget(this);
    chips_->setObjectName(name + QStringLiteral("Chips"));
    // The layout installs itself on chips_ through its parent argument; the other methods reach it
    // as chips_->layout().
    new platform::ui::FlowLayout(chips_, 6, 6);
    column->addWidget(chips_);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setObjectName(name + QStringLiteral("Field"));
    row->addWidget(field_, 1);
    addButton_ = new QToolButton(this);
    addButton_->setObjectName(name + QStringLiteral("Add"));
    addButton_->setFixedSize(40, 40);
    row->addWidget(addButton_);
    column->addLayout(row);

    // Enter both submits and ends the editing; the first adds and clears the
    // field, so the second finds it empty: one Enter, one item. Leaving the
    // field ends the editing too.
    connect(field_, &QLineEdit::returnPressed, this, &ChipListEditor::add);
    connect(field_, &QLineEdit::editingFinished, this, &ChipListEditor::add);
    connect(addButton_, &QToolButton::clicked, this, &ChipListEditor::add);
    // On the application, because a press on a widget that takes no focus leaves the field focused
    // and so does not end its editing. Qt drops the filter when this object is destroyed.
    qApp->installEventFilter(this);
    chips_->hide();
    restyle();
}

// Emits nothing, so itemsChanged can be connected straight to it without a loop.
void ChipListEditor::setItems(const QStringList &items)
{
    if (items == items_ && chips_->layout()->count() == items.size())
        return;
    items_ = items;
    rebuildChips();
}

void ChipListEditor::setHint(const QString &hint)
{
    field_->setPlaceholderText(hint);
}

void ChipListEditor::clearField()
{
    field_->clear();
}

void ChipListEditor::add()
{
    const QString text = field_->text().trimmed();
    if (text.isEmpty())
        return;
    // items_ stays as it is until setItems() is called. The field is cleared before the signal, so
    // an add() set off by a handler finds it empty. Duplicates are allowed: adding x to [x] sends
    // [x, x].
    QStringList next = items_;
    next.append(text);
    field_->clear();
    emit itemsChanged(next);
}

void ChipListEditor::remove(int index)
{
    // The index was fixed when the chip was made and the list may be shorter now.
    if (index < 0 || index >= items_.size())
        return;
    QStringList next = items_;
    next.removeAt(index);
    emit itemsChanged(next);
}

bool ChipListEditor::eventFilter(QObject *watched, QEvent *event)
{
    // A press outside the field while it has the focus adds what it holds;
    // the focus stays where it was.
    if (event->type() == QEvent::MouseButtonPress && field_->hasFocus() && watched != field_ &&
        watched->isWidgetType()) {
        // The same press can come through several times, since Qt offers an ignored press to the
        // parent widgets too; after the first add() the field is empty.
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // A press in another window, such as a dialog, adds nothing. The add button is left out
        // because its own click calls add().
        if (widget->window() == window() && !field_->rect().contains(field_->mapFromGlobal(global)) &&
            !addButton_->rect().contains(addButton_->mapFromGlobal(global)))
            add();
    }
    return QFrame::eventFilter(watched, event);
}

void ChipListEditor::rebuildChips()
{
    // The chips are updated in place and only surplus ones go, later: the
    // list can change inside a press on one of them (a press outside the
    // field adds what it holds), and that press is still on its way to it.
    QLayout *flow = chips_->layout();
    while (flow->count() > items_.size()) {
        QLayoutItem *item = flow->takeAt(flow->count() - 1);
        // Until the event loop deletes it the chip is still a child of chips_ and would stay
        // visible. takeAt() gives up the layout item but does not delete the widget, hence the two
        // deletions.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < items_.size(); ++i) {
        if (i >= flow->count())
            flow->addWidget(makeChip(i));
        // Texts move over the chips: from [a, b, c] to [a, c] the third chip goes and the second
        // is relabelled c.
        flow->itemAt(i)->widget()->findChild<QLabel *>(QStringLiteral("chipListItemText"))->setText(items_[i]);
    }
    chips_->setVisible(!items_.isEmpty());
}

QWidget *ChipListEditor::makeChip(int index)
{
    auto *chip = new QFrame(chips_);
    chip->setObjectName(QStringLiteral("chipListItem"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(4);
    auto *label = new platform::ui::TextLabel(chip);
    label->setObjectName(QStringLiteral("chipListItemText"));
    row->addWidget(label);
    auto *remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("chipListItemRemove"));
    remove->setAutoRaise(true);
    remove->setFixedSize(22, 22);
    // The index stays right because chips are dropped only from the end. With [a, b] shown and c
    // typed, a press on a's button first makes the list [a, b, c], once it is passed back in; the
    // click then removes index 0 and leaves [b, c].
    connect(remove, &QToolButton::clicked, this, [this, index] { this->remove(index); });
    row->addWidget(remove);
    restyleChip(chip);
    return chip;
}

// Finds the parts by object name, so makeChip() must have made and named both before calling it.
void ChipListEditor::restyleChip(QWidget *chip)
{
    const KitColors colors = KitColors::of(this);
    chip->setStyleSheet(QStringLiteral("QFrame#chipListItem { background: %1; border: 1px solid %2; "
                                       "border-radius: 15px; }")
                            .arg(colors.chipSelected.name(), colors.border.name()));
    chip->findChild<QLabel *>(QStringLiteral("chipListItemText"))
        ->setStyleSheet(
            QStringLiteral("font-size: 13px; color: %1; background: transparent;").arg(colors.textPrimary.name()));
    chip->findChild<QToolButton *>(QStringLiteral("chipListItemRemove"))
        ->setIcon(KitIcons::icon(QStringLiteral("close"), 16, colors.textSecondary));
}

void ChipListEditor::restyle()
{
    const KitColors colors = KitColors::of(this);
    addButton_->setIcon(KitIcons::icon(QStringLiteral("add"), 22, colors.onBrand));
    addButton_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }").arg(colors.brand.name()));
}

// The colours are written into style sheets and icons, which do not follow the palette by
// themselves.
void ChipListEditor::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        restyle();
        QLayout *flow = chips_->layout();
        for (int i = 0; i < flow->count(); ++i)
            restyleChip(flow->itemAt(i)->widget());
    }
}

} // namespace zumbel

#include "moc_chip_list_editor.cpp"
