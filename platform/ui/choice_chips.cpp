/*
 * Keeps at most one key selected and makes the chips' checked states follow it, since a click
 * toggles a chip before chipTapped runs.
 */
#include "platform/ui/choice_chips.h"

#include "platform/ui/chip_button.h"

namespace zumbel::platform::ui {

ChoiceChips::ChoiceChips(ReTap reTap, Arrangement arrangement, QWidget *parent)
    : ChipGroup(arrangement, parent), reTap_(reTap)
{
}

// An empty optional equals no key, so passing one unchecks every chip.
void ChoiceChips::setSelected(std::optional<QString> key)
{
    selected_ = std::move(key);
    refreshChecks();
}

void ChoiceChips::chipTapped(const QString &key)
{
    if (selected_ == key) {
        if (reTap_ == ReTap::Keeps) {
            refreshChecks(); // the click unchecked it; put it back
            return;
        }
        selected_.reset();
    } else {
        // The previously selected chip is still checked at this point; refreshChecks unchecks it.
        selected_ = key;
    }
    refreshChecks();
    emit selectionChanged();
}

void ChoiceChips::refreshChecks()
{
    const auto opts = options();
    for (int i = 0; i < opts.size(); ++i)
        chips()[i]->setChecked(selected_ == opts[i].key);
}

} // namespace zumbel::platform::ui

#include "moc_choice_chips.cpp"
