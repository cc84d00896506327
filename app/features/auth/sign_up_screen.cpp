/*
 * Builds the sign-up form and carries one registration from the fields to the auth notifier.
 * validate stores an error key per field, submit sends the values and stores the failure text, and
 * render copies this state into the widgets. The invite code has its own edit, formatter and
 * message label, while the other inputs are LoginFields that look after their own icons and
 * messages. Closing is possible during a running sign-up, so submit checks that the screen still
 * exists before it touches it again.
 */
#include "app/features/auth/sign_up_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_page.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_error_banner.h"
#include "app/features/auth/login_field.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/login_submit_button.h"
#include "app/features/auth/login_validation.h"
#include "app/features/auth/sign_up_invite_code_formatter.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/section_card.h"
#include "platform/ui/text_label.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

SignUpScreen::SignUpScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("signUpScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // A bar with only a back button.
    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 8, 0);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("signUpBack"));
    back_->setIconSize(QSize(24, 24));
    back_->setCursor(Qt::PointingHandCursor);
    bar->addWidget(back_);
    bar->addStretch();
    outer->addLayout(bar);

    const auto [page, column] = addAuthPageFrame(outer, this, 480, QMargins(24, 0, 24, 32));

    const AuthPageHead head = addAuthPageHead(column, page, 80, 12, QStringLiteral("signUpTitle"),
                                              QStringLiteral("headlineLarge"), 24);
    title_ = head.title;
    subtitle_ = head.subtitle;

    banner_ = new LoginErrorBanner(QStringLiteral("signUpErrorBanner"), page);
    column->addWidget(banner_);
    column->addSpacing(0);

    codeCard_ = new platform::ui::SectionCard(QString(), page);
    codeCard_->setObjectName(QStringLiteral("inviteCodeCard"));
    codeCard_->setIconName(QStringLiteral("vpn_key"), KitColors().brand);
    codeCard_->setFill(platform::ui::SectionCard::Fill::Surface);
    // This is the card's own title label, not a new widget; render changes its text through
    // setTitle.
    codeLabel_ = codeCard_->titleLabel();
    code_ = new QLineEdit(codeCard_);
    code_->setObjectName(QStringLiteral("signUpInviteCode"));
    code_->setAlignment(Qt::AlignCenter);
    code_->setMinimumHeight(56);
    // Only a hint to the input method; the capitals are enforced by InviteCodeFormatter below.
    code_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    // A large monospaced bold face with wide letter spacing.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(22);
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    code_->setFont(mono);
    // In Qt the font rules of a style sheet win over setFont, so family, size and weight are
    // repeated here to hold against a more general rule. The letter spacing is set on the font
    // alone.
    code_->setStyleSheet(
        QStringLiteral("QLineEdit { font-family: \"%1\"; font-size: 22px; font-weight: 700; }").arg(mono.family()));
    // Rewrites user edits to at most eight characters and a dash. Codes that are too short still
    // get through, so validate has to check the length.
    InviteCodeFormatter::attach(code_);
    // The code edit is not a LoginField, so its message label is made here, and render does for it
    // what setError does for the other fields.
    codeError_ = new platform::ui::TextLabel(codeCard_);
    codeError_->setObjectName(QStringLiteral("signUpInviteCodeError"));
    codeError_->hide();
    codeCard_->contentLayout()->addWidget(code_);
    codeCard_->contentLayout()->addWidget(codeError_);
    column->addWidget(codeCard_);
    column->addSpacing(20);

    nameLabel_ = new platform::ui::TextLabel(page);
    nameLabel_->setProperty("textRole", QStringLiteral("labelMedium"));
    column->addWidget(nameLabel_);
    column->addSpacing(6);
    auto *names = new QHBoxLayout();
    names->setSpacing(12);
    // The empty icon name leaves out the leading symbol. The two name fields also get no label of
    // their own, as nameLabel_ stands above both.
    firstName_ = new LoginField(QStringLiteral("signUpFirstName"), QString(), page);
    lastName_ = new LoginField(QStringLiteral("signUpLastName"), QString(), page);
    for (LoginField *field : {firstName_, lastName_})
        field->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    // Equal stretch gives both names the same width. Top alignment keeps the two edits level when
    // only one of them has a message below it.
    names->addWidget(firstName_, 1, Qt::AlignTop);
    names->addWidget(lastName_, 1, Qt::AlignTop);
    column->addLayout(names);
    column->addSpacing(16);

    email_ = new LoginField(QStringLiteral("signUpEmail"), QStringLiteral("mail_outline"), page);
    email_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    email_->setHint(LoginScreen::emailHint());
    column->addWidget(email_);
    column->addSpacing(16);
    password_ = new LoginField(QStringLiteral("signUpPassword"), QStringLiteral("lock_outline"), page);
    password_->setObscurable();
    column->addWidget(password_);
    column->addSpacing(24);

    createButton_ = new LoginSubmitButton(QStringLiteral("createAccountButton"), page);
    column->addWidget(createButton_);
    column->addSpacing(20);

    const AuthPageLink signInLine = addAuthPageLink(column, page, QStringLiteral("signInLink"));
    signInPrompt_ = signInLine.prompt;
    signIn_ = signInLine.link;
    column->addStretch();

    // Enter walks from first name to surname to e-mail to password, and there it submits.
    connect(firstName_->edit(), &QLineEdit::returnPressed, lastName_->edit(), qOverload<>(&QWidget::setFocus));
    connect(lastName_->edit(), &QLineEdit::returnPressed, email_->edit(), qOverload<>(&QWidget::setFocus));
    connect(email_->edit(), &QLineEdit::returnPressed, password_->edit(), qOverload<>(&QWidget::setFocus));
    connect(password_->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(createButton_, &QPushButton::clicked, this, [this] { submit(); });
    // Both close the screen, also while a sign-up runs.
    connect(back_, &QToolButton::clicked, this, [this] { close(); });
    connect(signIn_, &QPushButton::clicked, this, [this] { close(); });
    // The first render needs the widgets above to exist, and its watch call makes later language
    // changes run it again.
    render();
}

// Writes the whole visible state anew from the stored keys, errorText_ and busy_. It changes none
// of them, so it can run at any moment after construction, also in the middle of a sign-up.
void SignUpScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto message = [&](const std::optional<QString> &key) -> std::optional<QString> {
        return key ? std::optional(texts->text(*key)) : std::nullopt;
    };
    const KitColors colors = KitColors::of(this);
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textSecondary));
    title_->setText(texts->text(QStringLiteral("joinYourSchool")));
    subtitle_->setText(texts->text(QStringLiteral("signUpSubtitle")));
    // Unlike the field errors this is finished text and not a key, because failureText builds it
    // from the failure itself.
    banner_->setMessage(errorText_);

    codeCard_->setTitle(texts->text(QStringLiteral("inviteCode")).toUpper());
    code_->setPlaceholderText(texts->text(QStringLiteral("inviteCodeHint")));
    const auto codeError = message(codeErrorKey_);
    codeError_->setText(codeError.value_or(QString()));
    codeError_->setVisible(codeError.has_value());
    codeError_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 500; padding-left: 12px;").arg(colors.error.name()));
    // The style looks at the property again only when the edit is polished anew; without the next
    // two lines the error look would lag behind the message.
    code_->setProperty("error", codeError.has_value());
    code_->style()->unpolish(code_);
    code_->style()->polish(code_);

    nameLabel_->setText(texts->text(QStringLiteral("yourNameCaps")));
    firstName_->setHint(texts->text(QStringLiteral("firstNameHint")));
    firstName_->setError(message(firstNameErrorKey_));
    lastName_->setHint(texts->text(QStringLiteral("surnameHint")));
    lastName_->setError(message(lastNameErrorKey_));
    email_->setLabel(texts->text(QStringLiteral("emailAddressCaps")));
    email_->setError(message(emailErrorKey_));
    password_->setLabel(texts->text(QStringLiteral("passwordCaps")));
    password_->setHint(texts->text(QStringLiteral("passwordMinHint")));
    password_->setError(message(passwordErrorKey_));
    // During a sign-up the button only stores this label, and setBusy below brings it back once
    // busy_ is false.
    createButton_->setLabel(texts->text(QStringLiteral("createAccount")));
    createButton_->setBusy(busy_);
    signInPrompt_->setText(texts->text(QStringLiteral("alreadyHaveAccount")));
    platform::ui::setButtonText(signIn_, texts->text(QStringLiteral("signInLink")));
}

// The fields and the banner handle theme changes in their own changeEvent; running render again
// covers what this screen colours itself.
void SignUpScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The back symbol and the code's message follow the theme.
    if (event->type() == QEvent::PaletteChange)
        render();
}

// All five checks run before the result is formed, so each wrong field gets its message in one go,
// and a corrected field loses its old one. With the code "ABCD-12" (6 characters without the dash)
// and a password of 7, both keys are set and the answer is false. Nothing is shown until the
// caller renders.
bool SignUpScreen::validate()
{
    codeErrorKey_ = inviteCodeError(code_->text());
    firstNameErrorKey_ = requiredFieldError(firstName_->text());
    lastNameErrorKey_ = requiredFieldError(lastName_->text());
    emailErrorKey_ = emailFieldError(email_->text());
    passwordErrorKey_ = signUpPasswordError(password_->text());
    return !codeErrorKey_ && !firstNameErrorKey_ && !lastNameErrorKey_ && !emailErrorKey_ && !passwordErrorKey_;
}

QCoro::Task<void> SignUpScreen::submit()
{
    // One sign-up at a time: a second press (button or Enter) while one runs starts nothing.
    if (busy_)
        co_return;
    const bool valid = validate();
    if (!valid) {
        render();
        co_return;
    }
    // No wait lies between the test of busy_ and this line, so two presses cannot both get past
    // the test.
    busy_ = true;
    // Takes the previous failure off the banner while the new attempt runs.
    errorText_.reset();
    render();

    // Back and the sign-in link stay usable during the wait, so the screen can be destroyed before
    // the coroutine resumes.
    QPointer<SignUpScreen> self(this);
    auto notifier = authNotifierProvider.notifier(*container_);
    // The values are copied out before the wait, so later typing does not affect this attempt. The
    // password goes out untrimmed, since signUpPasswordError counted its blanks too. The code
    // keeps its dash: trimming "ABCD-1234" changes nothing inside it.
    AuthNotifier::SignUp details{.email = email_->text().trimmed(),
                                 .firstName = firstName_->text().trimmed(),
                                 .inviteCode = code_->text().trimmed(),
                                 .lastName = lastName_->text().trimmed(),
                                 .password = password_->text()};
    // Keeps the exception beyond the catch block, because its text can only be made once the
    // screen is known to exist.
    std::exception_ptr failure;
    try {
        auto running = notifier->signUpWithInvite(std::move(details));
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are used again, which is allowed only while the screen lives.
    if (!self)
        co_return;
    // Fetched after the wait and after the check above, as it needs a living widget.
    const auto texts = AppLocalizations::of(this);
    // A thrown failure comes first; otherwise the notifier's state may hold an error although the
    // call returned normally. With neither, errorText_ stays empty from the reset before the wait.
    if (failure)
        errorText_ = failureText(*texts, failure);
    else if (notifier->state().hasError())
        errorText_ = failureText(*texts, notifier->state().error());
    // Runs on success and on failure, so the button is enabled again either way.
    busy_ = false;
    render();
}

// Hides QWidget::close: the calls in this class pop the route instead of closing a widget. It does
// not look at busy_ and cancels nothing; a running submit ends at its own check if the screen is
// gone.
void SignUpScreen::close()
{
    container_->read(routerProvider)->pop();
}

} // namespace zumbel

#include "moc_sign_up_screen.cpp"
