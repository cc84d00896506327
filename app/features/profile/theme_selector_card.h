// The profile's theme card: light, system and dark side by side; the option
// of the current theme mode is selected, and a tap sets the mode.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/section_card.h"

namespace zumbel {

class ProfileOptionButton;
enum class ThemeMode;

class ThemeSelectorCard : public platform::ui::SectionCard {
    Q_OBJECT
public:
    explicit ThemeSelectorCard(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    ProfileOptionButton *option(ThemeMode mode) const;

private:
    void render();
    static QCoro::Task<void> choose(platform::state::ProviderContainer *container, ThemeMode mode);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    ProfileOptionButton *light_;
    ProfileOptionButton *system_;
    ProfileOptionButton *dark_;
};

} // namespace zumbel
