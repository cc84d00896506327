// Shows the updater's outcomes in its own non-blocking dialogs.
#pragma once

#include "platform/desktop/update_dialog.h"
#include "platform/desktop/update_presenter.h"

namespace zumbel::platform::desktop {

class DialogUpdatePresenter : public UpdatePresenter {
public:
    // Links open through QDesktopServices unless another opener is given.
    explicit DialogUpdatePresenter(QString programName = QStringLiteral("Zumbel Staff"), LinkOpener opener = {});

    void showUpdateAvailable(const AppcastItem &item, const QString &currentVersion) override;
    void showUpToDate(const QString &currentVersion) override;
    void showCheckFailed(const QString &error) override;

private:
    QString programName_;
    LinkOpener opener_;
};

} // namespace zumbel::platform::desktop
