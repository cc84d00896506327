#include "app/core/widgets/error_bar.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/core/write_refused.h"
#include "platform/ui/window_host.h"

namespace zumbel {

QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::core::WriteRefused &) {
        // The backend said nothing; say plainly that nothing was saved.
        return texts.text(QStringLiteral("errorRefused"));
    } catch (...) {
    }
    return texts.format(QStringLiteral("errorWith"), {{QStringLiteral("error"), platform::core::errorText(failure)}});
}

void showErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure, bool floating)
{
    auto *host = platform::ui::WindowHost::of(from);
    if (!host)
        return;
    platform::ui::MessageBarRequest request(errorMessage(texts, std::move(failure)));
    request.floating = floating;
    host->showMessage(request);
}

} // namespace zumbel
