// The profile's language card: English, Afrikaans and following the system;
// the chosen language is selected, and a tap stores the choice.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/section_card.h"

#include <optional>

namespace zumbel {

class ProfileOptionButton;

class LanguageSelectorCard : public platform::ui::SectionCard {
    Q_OBJECT
public:
    explicit LanguageSelectorCard(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    void render();
    static QCoro::Task<void> choose(platform::state::ProviderContainer *container, std::optional<QString> code);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    ProfileOptionButton *english_;
    ProfileOptionButton *afrikaans_;
    ProfileOptionButton *system_;
};

} // namespace zumbel
