#include "app/core/widgets/keyed_column.h"

#include <QSet>
#include <QVBoxLayout>

namespace zumbel {

KeyedColumn::KeyedColumn(int spacing, QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

void KeyedColumn::setRows(const QStringList &keys, const Create &create, const Update &update)
{
    const QSet<QString> wanted(keys.begin(), keys.end());
    for (int i = 0; i < keys.size(); ++i) {
        QWidget *&row = rows_[keys[i]];
        if (!row)
            row = create(keys[i], this);
        update(row, keys[i], i);
    }
    // When the rows keep their relative order (a search narrowing a list),
    // showing and hiding is enough; otherwise the layout takes the new order.
    bool sameOrder = true;
    int at = 0;
    for (const QString &key : keys) {
        while (at < order_.size() && order_[at] != key)
            ++at;
        if (at == order_.size()) {
            sameOrder = false;
            break;
        }
    }
    if (!sameOrder) {
        while (layout_->count() > 0)
            delete layout_->takeAt(0);
        order_ = keys;
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
            if (!wanted.contains(it.key()))
                order_ << it.key();
        for (const QString &key : order_)
            layout_->addWidget(rows_.value(key));
    }
    // Showing a row in a shown column lays out the column and each shown
    // ancestor at once, for every row: the rows change with the layout off and
    // are laid out together afterwards, as the last show would have.
    layout_->setEnabled(false);
    bool showed = false;
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        const bool want = wanted.contains(it.key());
        showed = showed || (want && it.value()->isHidden());
        it.value()->setVisible(want);
    }
    layout_->setEnabled(true);
    if (showed && isVisible())
        for (QWidget *widget = this; widget && widget->isVisible() && widget->layout();
             widget = widget->parentWidget()) {
            widget->layout()->activate();
            if (widget->isWindow())
                break;
        }
    shown_ = keys;
}

} // namespace zumbel

#include "moc_keyed_column.cpp"
