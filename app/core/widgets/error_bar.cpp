#include "app/core/widgets/error_bar.h"

#include "app/l10n/app_localizations.h"
#include "platform/core/errors.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/core/write_refused.h"
#include "platform/ui/window_host.h"

namespace zumbel {

namespace {

template<typename E>
bool failedWith(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

std::optional<QString> storedEarlierMessage(const AppLocalizations &texts, std::exception_ptr failure)
{
    if (failedWith<platform::core::StoredWithEarlierValues>(failure))
        return texts.text(QStringLiteral("storedWithEarlierValues"));
    return std::nullopt;
}

QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure)
{
    if (auto stored = storedEarlierMessage(texts, failure))
        return *stored;
    // The backend said nothing; say plainly that nothing was saved.
    if (failedWith<platform::core::WriteRefused>(failure))
        return texts.text(QStringLiteral("errorRefused"));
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
