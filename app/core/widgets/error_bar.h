// "Error: <text>" of a failure, shown in a message bar on the window of a
// widget (floating unless told otherwise).
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace zumbel {

class AppLocalizations;

QString errorMessage(const AppLocalizations &texts, std::exception_ptr failure);
void showErrorBar(const QWidget *from, const AppLocalizations &texts, std::exception_ptr failure, bool floating = true);

} // namespace zumbel
