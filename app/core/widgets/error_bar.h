// "Error: <text>" of a failure, shown in a message bar on the window of a
// widget (floating unless told otherwise). A failure of the connection, or an
// answer something on the way gave instead of the backend, is told in plain
// words; what it said goes to the log.
#pragma once

#include <QString>
#include <exception>
#include <optional>

class QWidget;

namespace zumbel {

class AppLocalizations;

// What a create pressed again that kept its earlier values says
// (StoredWithEarlierValues); none for other failures.
std::optional<QString> storedEarlierMessage(const AppLocalizations &texts, std::exception_ptr failure);
// The text of a failure as a screen shows it.
QString failureText(const AppLocalizations &texts, std::exception_ptr failure);
QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure);
// What the form of a create says of a failure after which the create may
// have been stored all the same (its answer lost, or replaced by something on
// the way): that it may have been, and that pressing its button again in the
// form finishes it safely; or what a press that kept earlier values says.
// None for other failures. button: the label of the button that was pressed,
// as it reads (an icon-only button: its action in words); the message names
// it, so every form says which.
std::optional<QString> createOutcomeMessage(const AppLocalizations &texts, std::exception_ptr failure,
                                            const QString &button);
// createOutcomeMessage, else errorMessage.
QString createFailureMessage(const AppLocalizations &texts, std::exception_ptr failure, const QString &button);
void showErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure, bool floating = true);
void showCreateErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure,
                        const QString &button, bool floating = true);

} // namespace zumbel
