/*
 * Builds the sign-in form once and then keeps it up to date through render, which copies the
 * stored error keys, the busy flag and the current translations into the widgets. signIn
 * validates, sets busy_, awaits the auth notifier and turns the outcome into an error key.
 * forgotPassword needs just the e-mail and leaves busy_ alone. The screen may be gone when either
 * wait ends, so both reach it afterwards through a guard.
 */
#include "app/features/auth/login_screen.h"

#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_page.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_error_banner.h"
#include "app/features/auth/login_field.h"
#include "app/features/auth/login_submit_button.h"
#include "app/features/auth/login_validation.h"
#include "app/features/auth/sign_up_screen.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zumbel {

LoginScreen::LoginScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [page, column] = addAuthPageFrame(outer, this, 440, QMargins(24, 40, 24, 32));

    const AuthPageHead head = addAuthPageHead(column, page, 100, 16, QStringLiteral("loginTitle"),
                                              QStringLiteral("displayMedium"), 28);
    title_ = head.title;
    subtitle_ = head.subtitle;

    banner_ = new LoginErrorBanner(QStringLiteral("loginErrorBanner"), page);
    column->addWidget(banner_);
    column->addSpacing(0);

    email_ = new LoginField(QStringLiteral("loginEmail"), QStringLiteral("mail_outline"), page);
    // These are hints to the input method, not a check; emailFieldError judges the text.
    email_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    email_->setHint(emailHint());
    password_ = new LoginField(QStringLiteral("loginPassword"), QStringLiteral("lock_outline"), page);
    password_->setObscurable();
    column->addWidget(email_);
    column->addSpacing(16);
    column->addWidget(password_);
    column->addSpacing(4);

    forgot_ = authLinkButton(QStringLiteral("forgotPasswordButton"), page);
    column->addWidget(forgot_, 0, Qt::AlignRight);
    column->addSpacing(12);

    signInButton_ = new LoginSubmitButton(QStringLiteral("signInButton"), page);
    column->addWidget(signInButton_);
    column->addSpacing(20);

    const AuthPageLink invite = addAuthPageLink(column, page, QStringLiteral("signUpLink"));
    invitePrompt_ = invite.prompt;
    signUp_ = invite.link;
    column->addStretch();

    // "Next" moves on; "done" signs in.
    connect(email_->edit(), &QLineEdit::returnPressed, password_->edit(), qOverload<>(&QWidget::setFocus));
    // The returned task is dropped here. A QCoro coroutine starts at once and runs on without its
    // task, so signIn has to catch the failure of its own call.
    connect(password_->edit(), &QLineEdit::returnPressed, this, [this] { signIn(); });
    connect(signInButton_, &QPushButton::clicked, this, [this] { signIn(); });
    connect(forgot_, &QPushButton::clicked, this, [this] { forgotPassword(); });
    connect(signUp_, &QPushButton::clicked, this, [this] { openSignUp(); });
    // Comes last because render writes to the widgets made above; its watch call also ties the
    // screen to later language changes.
    render();
}

void LoginScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    // A missing key stays nullopt, which is what makes setMessage and setError hide their text.
    const auto message = [&](const std::optional<QString> &key) -> std::optional<QString> {
        return key ? std::optional(texts->text(*key)) : std::nullopt;
    };
    title_->setText(texts->text(QStringLiteral("appTitle")));
    subtitle_->setText(texts->text(QStringLiteral("signInSubtitle")));
    banner_->setMessage(message(errorKey_));
    email_->setLabel(texts->text(QStringLiteral("emailAddress")).toUpper());
    email_->setError(message(emailErrorKey_));
    password_->setLabel(texts->text(QStringLiteral("password")).toUpper());
    password_->setHint(texts->text(QStringLiteral("passwordHint")));
    password_->setError(message(passwordErrorKey_));
    platform::ui::setButtonText(forgot_, texts->text(QStringLiteral("forgotPassword")));
    signInButton_->setLabel(texts->text(QStringLiteral("signIn")));
    signInButton_->setBusy(busy_);
    invitePrompt_->setText(texts->text(QStringLiteral("haveInviteCode")));
    platform::ui::setButtonText(signUp_, texts->text(QStringLiteral("signUp")));
}

// Both fields are checked before the result is formed, so two wrong fields get their messages
// together. It only stores keys; the caller has to render.
bool LoginScreen::validate()
{
    emailErrorKey_ = emailFieldError(email_->text());
    passwordErrorKey_ = signInPasswordError(password_->text());
    return !emailErrorKey_ && !passwordErrorKey_;
}

QCoro::Task<void> LoginScreen::signIn()
{
    // One sign-in at a time: a second press (button or Enter) while one runs starts nothing.
    if (busy_)
        co_return;
    const bool valid = validate();
    if (!valid) {
        render();
        co_return;
    }
    // Set before the wait, since Enter in the password field reaches signIn even while the button
    // is disabled.
    busy_ = true;
    errorKey_.reset();
    render();

    QPointer<LoginScreen> self(this);
    auto notifier = authNotifierProvider.notifier(*container_);
    // The password is not trimmed: blanks are part of it, as in signInPasswordError.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    // A sign-in can fail in two ways: the call throws, or it returns normally and leaves an error
    // in the notifier's state. Each gets its own key below.
    bool failed = false;
    try {
        auto running = notifier->signInWithEmail(email, password);
        co_await std::move(running);
    } catch (...) {
        failed = true;
    }
    // The screen may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // One message stands for every refused sign-in: wrong credentials, unconfirmed address, no network.
    if (failed)
        errorKey_ = QStringLiteral("somethingWentWrong");
    else if (notifier->state().hasError())
        errorKey_ = QStringLiteral("invalidEmailOrPassword");
    // Reached after success and failure alike, otherwise the button would stay disabled. After a
    // success errorKey_ is still empty from the reset above.
    busy_ = false;
    render();
}

QCoro::Task<void> LoginScreen::forgotPassword()
{
    const QString email = email_->text().trimmed();
    if (email.isEmpty()) {
        errorKey_ = QStringLiteral("enterEmailFirst");
        render();
        co_return;
    }
    // Made before the wait, while this is certainly alive. After it the screen is used only
    // through the reference that forWidget passes in, so the lambda captures the outcome and not
    // this.
    platform::ui::WidgetAction action(this, *container_);
    auto notifier = authNotifierProvider.notifier(*container_);
    bool failed = false;
    try {
        auto sending = notifier->sendPasswordReset(email);
        co_await std::move(sending);
    } catch (...) {
        failed = true;
    }
    action.forWidget([failed](LoginScreen &screen) {
        if (failed) {
            screen.errorKey_ = QStringLiteral("somethingWentWrong");
            screen.render();
            return;
        }
        // Read once, not watched: the text goes into a passing message that render does not
        // maintain. Without a window host the message is dropped.
        const auto texts = screen.container_->read(appLocalizationsProvider);
        if (auto *host = platform::ui::WindowHost::of(&screen))
            host->showMessage(platform::ui::MessageBarRequest(texts->text(QStringLiteral("passwordResetSent"))));
    });
}

// The builder captures the container and not this screen, so it does not depend on the login
// screen still existing when it runs.
void LoginScreen::openSignUp()
{
    // The router belongs to the container, so its builders never outlive it.
    container_->read(routerProvider)->pushScreen([&container = *container_]() -> QWidget * {
        return new SignUpScreen(container);
    });
}

} // namespace zumbel

#include "moc_login_screen.cpp"
