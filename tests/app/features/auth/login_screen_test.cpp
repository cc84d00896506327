/*
 * Operates the login screen as a user would, typing into named fields and pressing buttons, and
 * checks the field errors, the banner, the busy state and the route that is reached.
 * AppScreenFixture holds the app scope, the window and the router; each test first waits for
 * /login, because the widgets can be used only once that screen is up. After a sign-in a teacher
 * lands on /home and a user without a role on /waiting, so tests that expect /home grant a role
 * beforehand.
 */
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/sign_up_screen.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/backend/support/backend_fixture.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The granted role is what takes the user to /home. The school's id is not kept, as no test here
// needs it.
TestUser staffMember(const QString &label)
{
    const TestUser user = signUpUser(label);
    grantRole(user, createSchool(), QStringLiteral("teacher"));
    return user;
}

} // namespace

TEST(LoginScreen, ValidatesOnlyWhenSigningInThenSignsInWithTheAddressTrimmed)
{
    const TestUser user = staffMember(QStringLiteral("login"));
    AppScreenFixture f;
    ASSERT_TRUE(f.waitFor("/login"));

    // Typing alone marks nothing.
    f.type("loginEmail", "anna");
    EXPECT_EQ(f.shown("loginEmailError"), "");

    struct Case {
        const char *email;
        const char *password;
        const char *emailError;
        const char *passwordError;
    };
    // The first failing rule decides: an address of blanks gives "Required", not the format error.
    // "12345" has five characters and is too short, while "123456" has six and passes, so in the
    // third row the address alone stops the sign-in.
    const Case cases[] = {
        {"", "", "Required", "Required"},
        {"   ", "12345", "Required", "Too short"},
        {"anna.school", "123456", "Enter a valid email", ""},
    };
    for (const auto &c : cases) {
        f.type("loginEmail", c.email);
        f.type("loginPassword", c.password);
        f.click("signInButton");
        EXPECT_EQ(f.shown("loginEmailError"), QString(c.emailError)) << c.email;
        EXPECT_EQ(f.shown("loginPasswordError"), QString(c.passwordError)) << c.password;
        EXPECT_EQ(f.router->location(), "/login");
    }

    // The password is hidden until the eye shows it.
    auto *field = f.get<QLineEdit>("loginPassword");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    f.get<QAction>("loginPasswordEye")->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);

    // Blanks around the address go; "done" on the password signs in.
    f.type("loginEmail", "  " + user.email + " ");
    f.type("loginPassword", user.password);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(f.waitFor("/home"));
    EXPECT_EQ(heldUser(f.scope.container().read(authNotifierProvider))->user().email, user.email);
}

TEST(LoginScreen, EveryRefusedSignInShowsOneMessageAndKeepsTheFields)
{
    const TestUser user = staffMember(QStringLiteral("wrong"));
    struct Case {
        const char *what;
        bool reachable;
        QString password;
    };
    // The address may be trimmed but the password may not. If the screen removed the trailing
    // blank, the second row would hold the right password, sign in and fail the test.
    const Case cases[] = {
        {"wrong password", true, user.password + "x"},
        {"a password with a trailing blank is sent with it", true, user.password + " "},
        {"backend unreachable", false, user.password},
    };
    for (const auto &c : cases) {
        AppTestScope::Options options;
        if (!c.reachable)
            options.url = unreachableUrl();
        // Each case opens its own app, so neither a banner nor typed text is carried over from the
        // case before.
        AppScreenFixture f(std::move(options));
        ASSERT_TRUE(f.waitFor("/login")) << c.what;
        f.type("loginEmail", user.email);
        f.type("loginPassword", c.password);
        f.click("signInButton");
        // The banner and the button are settled only when the attempt has ended, so they are read
        // after the busy state is over.
        ASSERT_TRUE(waitUntil([&] { return !f.get<LoginScreen>("loginScreen")->isBusy(); })) << c.what;
        EXPECT_EQ(f.shown("loginErrorBannerText"), "Invalid email or password.") << c.what;
        EXPECT_EQ(f.get<QLineEdit>("loginEmail")->text(), user.email) << c.what;
        EXPECT_EQ(f.get<QLineEdit>("loginPassword")->text(), c.password) << c.what;
        EXPECT_TRUE(f.get<QPushButton>("signInButton")->isEnabled()) << c.what;
        EXPECT_EQ(f.router->location(), "/login") << c.what;
    }
}

TEST(LoginScreen, ASecondPressWhileSigningInStartsNothingAndNoRoleEndsWaiting)
{
    // No role is granted, which is why the finished sign-in ends at /waiting.
    const TestUser user = signUpUser(QStringLiteral("twice"));
    AppScreenFixture f;
    ASSERT_TRUE(f.waitFor("/login"));
    int signIns = 0;
    // Counts at the auth client and not on the screen, so a second sign-in would show even if the
    // app looked the same. The comparison adds 1 for a SignedIn event and 0 for other events.
    QObject::connect(&f.scope.client().auth(), &platform::backend::AuthClient::authStateChanged, &f.window,
                     [&](const platform::backend::AuthState &state) {
                         signIns += state.event == platform::backend::AuthChangeEvent::SignedIn;
                     });
    f.type("loginEmail", user.email);
    f.type("loginPassword", user.password);
    f.click("signInButton");
    auto *screen = f.get<LoginScreen>("loginScreen");
    // The first attempt must still be running here, or the second press below would prove nothing.
    ASSERT_TRUE(screen->isBusy());
    EXPECT_FALSE(f.get<QPushButton>("signInButton")->isEnabled());
    // The done action is not blocked, but starts nothing either.
    QTest::keyClick(f.get<QLineEdit>("loginPassword"), Qt::Key_Return);
    ASSERT_TRUE(f.waitFor("/waiting"));
    EXPECT_EQ(signIns, 1);
}

TEST(LoginScreen, ForgottenPassword)
{
    const TestUser user = staffMember(QStringLiteral("forgot"));
    {
        AppScreenFixture f;
        ASSERT_TRUE(f.waitFor("/login"));
        // No address: a banner, and the field is not marked.
        f.type("loginEmail", "   ");
        f.click("forgotPasswordButton");
        EXPECT_EQ(f.shown("loginErrorBannerText"), "Enter your email address first.");
        EXPECT_EQ(f.shown("loginEmailError"), "");

        // Sent: the bar shows and the earlier banner stays until the next sign-in.
        f.type("loginEmail", " " + user.email);
        f.click("forgotPasswordButton");
        EXPECT_TRUE(f.waitForMessage("Password reset email sent."));
        EXPECT_EQ(f.shown("loginErrorBannerText"), "Enter your email address first.");
        f.type("loginPassword", user.password);
        f.click("signInButton");
        // The banner is cleared when the sign-in starts, so it is read before the wait for /home,
        // after which the login screen may be gone.
        EXPECT_EQ(f.shown("loginErrorBannerText"), "");
        EXPECT_TRUE(f.waitFor("/home"));
    }
    struct Case {
        const char *language;
        const char *text;
    };
    // A reset that cannot reach the backend shows a general message and not the sign-in text.
    // Running it in two languages shows that the banner follows the system language.
    for (const Case &c :
         {Case{"en", "Something went wrong. Please try again."}, Case{"af", "Iets het fout gegaan. Probeer weer."}}) {
        AppTestScope::Options options;
        options.url = unreachableUrl();
        options.systemLanguages = {QString(c.language)};
        AppScreenFixture f(std::move(options));
        ASSERT_TRUE(f.waitFor("/login"));
        f.type("loginEmail", user.email);
        f.click("forgotPasswordButton");
        // The request fails some time after the click, so the banner is polled for and not read at
        // once.
        EXPECT_TRUE(waitUntil([&] { return f.shown("loginErrorBannerText") == c.text; }))
            << f.shown("loginErrorBannerText").toStdString();
        // The bar that confirms a sent e-mail must stay empty when sending failed.
        EXPECT_EQ(f.message(), "");
        EXPECT_TRUE(f.get<QPushButton>("forgotPasswordButton")->isEnabled());
    }
}

TEST(LoginScreen, SignUpIsPushedWithoutARouteAndPopsBack)
{
    AppScreenFixture f;
    ASSERT_TRUE(f.waitFor("/login"));
    f.type("loginEmail", "kept@school.test");
    f.click("signUpLink");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignUpScreen *>(f.router->currentScreen()) != nullptr; }));
    // The router reports /login for both screens, so only the type of the current screen tells
    // them apart.
    EXPECT_EQ(f.router->location(), "/login");
    f.click("signUpBack");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginScreen *>(f.router->currentScreen()) != nullptr; }));
    // The typed address is still there, so going back shows the earlier form and not a blank one.
    EXPECT_EQ(f.get<QLineEdit>("loginEmail")->text(), "kept@school.test");
    f.click("signUpLink");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignUpScreen *>(f.router->currentScreen()) != nullptr; }));
    // This link is the second way back and must lead to the login screen just as signUpBack does.
    f.click("signInLink");
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<LoginScreen *>(f.router->currentScreen()) != nullptr; }));
}
