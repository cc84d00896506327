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
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (!wanted.contains(it.key()))
            it.value()->hide();
    // Re-adding in order is cheap: layout items do not own their widgets' state.
    while (layout_->count() > 0)
        delete layout_->takeAt(0);
    for (int i = 0; i < keys.size(); ++i) {
        QWidget *&row = rows_[keys[i]];
        if (!row)
            row = create(keys[i], this);
        update(row, keys[i], i);
        layout_->addWidget(row);
        row->show();
    }
    shown_ = keys;
}

} // namespace zumbel
