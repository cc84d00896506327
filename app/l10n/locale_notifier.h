// The user's language choice, kept per device under "zumbel_locale" as the
// language code; nothing chosen means the language follows the system.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zumbel {

class LocaleNotifier : public platform::state::Notifier<std::optional<QString>> {
public:
    static QString preferenceKey() { return QStringLiteral("zumbel_locale"); }

    // A non-empty stored code, else nothing.
    std::optional<QString> build() override;
    // The state changes first; then nothing removes the entry and a code is
    // written (a failed write passes on to the caller).
    QCoro::Task<void> setLocale(std::optional<QString> languageCode);
};

extern const platform::state::NotifierProvider<LocaleNotifier> localeProvider;

} // namespace zumbel
