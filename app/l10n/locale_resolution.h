// Which language is shown: the chosen one when supported; with none chosen,
// the first of the system's preferred languages that is Afrikaans or English.
// Otherwise (another language, the C locale) the first supported, Afrikaans.
#pragma once

#include "app/l10n/app_localizations.h"
#include "platform/state/state.h"

#include <QStringList>
#include <optional>

namespace zumbel {

QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages);

// The system's preferred languages, in its order (overridden in tests).
extern const platform::state::Provider<QStringList> systemLanguagesProvider;
// The localisation of the resolved language; changes when the choice does.
extern const platform::state::Provider<std::shared_ptr<const AppLocalizations>> appLocalizationsProvider;

} // namespace zumbel
