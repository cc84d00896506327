// Whether the platform looks dark: the lightness of the application
// palette's window colour (Qt 6.4 has no colour-scheme query), re-read
// whenever that palette changes.
#pragma once

#include "platform/state/state.h"

#include <QObject>

namespace zumbel {

class PlatformBrightnessNotifier : public platform::state::Notifier<bool> {
public:
    PlatformBrightnessNotifier();
    ~PlatformBrightnessNotifier() override;

    // True when the palette's window colour is dark.
    bool build() override;
    static bool paletteIsDark();

private:
    std::unique_ptr<QObject> watcher_;
};

extern const platform::state::NotifierProvider<PlatformBrightnessNotifier> platformBrightnessProvider;

} // namespace zumbel
