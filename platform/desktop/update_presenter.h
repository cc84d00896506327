// What the updater shows people: its own dialogs in the program, a recorder
// in tests.
#pragma once

#include "platform/desktop/appcast.h"

#include <QString>

namespace zumbel::platform::desktop {

class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;

    virtual void showUpdateAvailable(const AppcastItem &item, const QString &currentVersion) = 0;
    // Only for checks asked for in the foreground.
    virtual void showUpToDate(const QString &currentVersion) = 0;
    virtual void showCheckFailed(const QString &error) = 0;
};

} // namespace zumbel::platform::desktop
