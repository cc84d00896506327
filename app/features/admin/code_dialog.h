// The dialog that shows a newly made staff invite code: the code, its role,
// and whether the invitation mail went out.
#pragma once

#include <QCoroTask>
#include <QString>

namespace zumbel {

class AppLocalizations;

namespace platform::ui {
class WindowHost;
}

// Completes when the dialog is closed ("Done" or a tap outside).
QCoro::Task<void> showCodeDialog(platform::ui::WindowHost *host, const AppLocalizations &texts, QString code,
                                 QString role, bool emailSent);

} // namespace zumbel
