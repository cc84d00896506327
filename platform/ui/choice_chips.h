// Exclusive choice chips, wrapping or in a scrolling row.
#pragma once

#include "platform/ui/chip_group.h"

#include <optional>

namespace zumbel::platform::ui {

// Exclusive choice. A tap on the selected chip keeps it (Keeps) or clears the
// selection (Clears).
class ChoiceChips : public ChipGroup {
    Q_OBJECT
public:
    enum class ReTap { Keeps, Clears };

    explicit ChoiceChips(ReTap reTap = ReTap::Keeps, Arrangement arrangement = Arrangement::Wrap,
                         QWidget *parent = nullptr);

    std::optional<QString> selected() const { return selected_; }
    // Quietly: no selectionChanged.
    void setSelected(std::optional<QString> key);

protected:
    void chipTapped(const QString &key) override;
    void refreshChecks() override;

private:
    ReTap reTap_;
    std::optional<QString> selected_;
};

} // namespace zumbel::platform::ui
