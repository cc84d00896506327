// The sheet that sets a new password for the signed-in account: the new
// password twice, checked when the button is pressed, then sent to the
// backend's authentication service.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QFrame;

namespace zumbel {

class LoginField;
class LoginSubmitButton;

namespace platform::ui {
class WindowHost;
}

class ChangePasswordSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordSheet(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet on host; completes when it closes.
    static QCoro::Task<void> open(platform::state::ProviderContainer *container, platform::ui::WindowHost *host);

    // The field checks, as text keys (none: the value passes).
    static std::optional<QString> newPasswordError(const QString &password);
    static std::optional<QString> confirmationError(const QString &confirmation, const QString &password);

    bool isSaving() const { return saving_.isBusy(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    bool validate();
    QCoro::Task<void> save();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QLabel *title_;
    QFrame *errorBox_;
    QLabel *errorLabel_;
    LoginField *password_;
    LoginField *confirmation_;
    LoginSubmitButton *button_;

    platform::ui::ActionFlag saving_{[this](bool) { render(); }};
    std::optional<QString> errorKey_;
    std::optional<QString> passwordErrorKey_;
    std::optional<QString> confirmationErrorKey_;
};

} // namespace zumbel
