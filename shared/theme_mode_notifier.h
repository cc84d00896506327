// The user's theme mode (light, dark, or follow the system), kept per device
// under "zumbel_theme_mode".
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QString>

namespace zumbel {

enum class ThemeMode { Light, Dark, System };

QString themeModeText(ThemeMode mode);

class ThemeModeNotifier : public platform::state::Notifier<ThemeMode> {
public:
    static QString preferenceKey() { return QStringLiteral("zumbel_theme_mode"); }

    ThemeMode build() override;
    // The state changes at once; the preference is written after it (a failed
    // write passes on to the caller, the new mode staying in effect).
    QCoro::Task<void> setMode(ThemeMode mode);
};

extern const platform::state::NotifierProvider<ThemeModeNotifier> themeModeProvider;

} // namespace zumbel
