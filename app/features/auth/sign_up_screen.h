// Creates a staff account and joins it to a school in one step, with the
// invite code a school administrator generated. Pushed above the sign-in
// screen without a route; it returns by popping.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zumbel {

class LoginField;
class LoginErrorBanner;
class LoginSubmitButton;

namespace platform::ui {
class SectionCard;
}

class SignUpScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignUpScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    bool isBusy() const { return busy_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    bool validate();
    QCoro::Task<void> submit();
    void close();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QToolButton *back_;
    QLabel *title_;
    QLabel *subtitle_;
    LoginErrorBanner *banner_;
    platform::ui::SectionCard *codeCard_;
    QLabel *codeLabel_;
    QLineEdit *code_;
    QLabel *codeError_;
    QLabel *nameLabel_;
    LoginField *firstName_;
    LoginField *lastName_;
    LoginField *email_;
    LoginField *password_;
    LoginSubmitButton *createButton_;
    QLabel *signInPrompt_;
    QPushButton *signIn_;

    bool busy_ = false;
    // The failure's own text (the notifier's and the backend's are not translated).
    std::optional<QString> errorText_;
    std::optional<QString> codeErrorKey_;
    std::optional<QString> firstNameErrorKey_;
    std::optional<QString> lastNameErrorKey_;
    std::optional<QString> emailErrorKey_;
    std::optional<QString> passwordErrorKey_;
};

} // namespace zumbel
