// "Error: <text>" of a failure, shown in a message bar on the window of a
// widget (floating unless told otherwise).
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
QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure);
void showErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure, bool floating = true);

} // namespace zumbel
