// The sign-in page ("/login"): e-mail and password, a password-reset mail,
// and the way to the sign-up screen for staff with an invite code. The router
// leaves it once the sign-in state holds a user.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace zumbel {

class LoginField;
class LoginErrorBanner;
class LoginSubmitButton;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    bool isBusy() const { return busy_; }

    // The example address shown in the e-mail fields (the same in both languages).
    static QString emailHint() { return QStringLiteral("teacher@school.co.za"); }

private:
    void render();
    bool validate();
    QCoro::Task<void> signIn();
    QCoro::Task<void> forgotPassword();
    void openSignUp();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QLabel *title_;
    QLabel *subtitle_;
    LoginErrorBanner *banner_;
    LoginField *email_;
    LoginField *password_;
    QPushButton *forgot_;
    LoginSubmitButton *signInButton_;
    QLabel *invitePrompt_;
    QPushButton *signUp_;

    bool busy_ = false;
    // Text keys, so a language change re-translates what is shown.
    std::optional<QString> errorKey_;
    std::optional<QString> emailErrorKey_;
    std::optional<QString> passwordErrorKey_;
};

} // namespace zumbel
