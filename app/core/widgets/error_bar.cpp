/*
 * Turns a caught failure into a localized message and shows it in the message bar of a widget's
 * window. Each text function tests for the most specific case first and falls through to a more
 * general wording, with the raw error text as the last resort. Creates take the same path with one
 * more case in front, a write whose outcome is unknown. The text is built before the window is
 * looked up.
 */
#include "app/core/widgets/error_bar.h"

#include "app/l10n/app_localizations.h"
#include "platform/backend/transient.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/core/write_refused.h"
#include "platform/ui/window_host.h"

namespace zumbel {

namespace {

// Rethrows the failure to test its type, since an exception_ptr cannot be inspected directly.
// Catching by const reference also matches classes derived from E; a null pointer or another type
// gives false.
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

QString failureText(const AppLocalizations &texts, std::exception_ptr failure)
{
    // Read before the check because both branches need it: as the message itself, or for the log
    // when the user gets the plain wording instead.
    const QString text = platform::core::errorText(failure);
    if (!platform::backend::isConnectionFailure(failure))
        return text;
    // A network layer's words or a portal's page mean nothing to a user.
    platform::core::debugLog(QStringLiteral("[Connection] ") + text);
    return texts.text(QStringLiteral("errorNoConnection"));
}

QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure)
{
    // Tested first so that a write that was stored is not reported with the generic error wording.
    if (auto stored = storedEarlierMessage(texts, failure))
        return *stored;
    // The backend said nothing; say plainly that nothing was saved.
    if (failedWith<platform::core::WriteRefused>(failure))
        return texts.text(QStringLiteral("errorRefused"));
    return texts.format(QStringLiteral("errorWith"), {{QStringLiteral("error"), failureText(texts, failure)}});
}

std::optional<QString> createOutcomeMessage(const AppLocalizations &texts, std::exception_ptr failure,
                                            const QString &button)
{
    if (auto stored = storedEarlierMessage(texts, failure))
        return stored;
    // The empty result tells createFailureMessage to fall back to errorMessage, so a failure with
    // a known outcome never claims that the create may have been saved.
    if (!platform::backend::isOutcomeUnknown(failure))
        return std::nullopt;
    platform::core::debugLog(QStringLiteral("[Connection] create may have been stored: ") +
                             platform::core::errorText(failure));
    // Checked only here, where the label goes into the message; release builds normally compile
    // the assertion out.
    Q_ASSERT(!button.isEmpty());
    return texts.format(QStringLiteral("createMayHaveBeenSavedPress"), {{QStringLiteral("button"), button}});
}

QString createFailureMessage(const AppLocalizations &texts, std::exception_ptr failure, const QString &button)
{
    if (auto message = createOutcomeMessage(texts, failure, button))
        return *message;
    return errorMessage(texts, failure);
}

namespace {

void showBar(const QWidget *from, const QString &text, bool floating)
{
    // A widget without a host shows nothing, and the caller is not told.
    auto *host = platform::ui::WindowHost::of(from);
    if (!host)
        return;
    platform::ui::MessageBarRequest request(text);
    request.floating = floating;
    host->showMessage(request);
}

} // namespace

void showErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure, bool floating)
{
    showBar(from, errorMessage(texts, std::move(failure)), floating);
}

void showCreateErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure,
                        const QString &button, bool floating)
{
    showBar(from, createFailureMessage(texts, std::move(failure), button), floating);
}

} // namespace zumbel
