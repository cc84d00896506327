/*
 * Keeps the chosen keys and mirrors them onto the chips' checked state; a tap toggles its key and
 * emits selectionChanged, while setSelected() emits nothing.
 */
#include "platform/ui/multi_select_chips.h"

#include "platform/ui/chip_button.h"

namespace zumbel::platform::ui {

MultiSelectChips::MultiSelectChips(Arrangement arrangement, QWidget *parent) : ChipGroup(arrangement, parent) { }

void MultiSelectChips::setSelected(const QStringList &keys)
{
    selected_ = keys;
    refreshChecks();
}

void MultiSelectChips::chipTapped(const QString &key)
{
    if (selected_.contains(key))
        selected_.removeAll(key);
    else
        selected_.append(key);
    refreshChecks();
    emit selectionChanged();
}

// Pairs chips and options by index, so both lists must match in order.
void MultiSelectChips::refreshChecks()
{
    const auto opts = options();
    for (int i = 0; i < opts.size(); ++i)
        chips()[i]->setChecked(selected_.contains(opts[i].key));
}

} // namespace zumbel::platform::ui

#include "moc_multi_select_chips.cpp"
