// Multi-select chips, wrapping or in a scrolling row.
#pragma once

#include "platform/ui/chip_group.h"

#include <optional>

namespace zumbel::platform::ui {

// Any number of chips; the selection keeps the order in which chips were chosen.
class MultiSelectChips : public ChipGroup {
    Q_OBJECT
public:
    explicit MultiSelectChips(Arrangement arrangement = Arrangement::Wrap, QWidget *parent = nullptr);

    QStringList selected() const { return selected_; }
    void setSelected(const QStringList &keys);

protected:
    void chipTapped(const QString &key) override;
    void refreshChecks() override;

private:
    QStringList selected_;
};

} // namespace zumbel::platform::ui
