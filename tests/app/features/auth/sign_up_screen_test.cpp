/*
 * Takes the sign-up screen through its field checks, a successful sign-up, refusals by the backend
 * and a double press. SignUpFixture opens the screen through the link on the login page and fill()
 * types the five fields. A test then either clicks the button itself and waits for /home, or calls
 * submit(), which waits for the form to become idle again. Sign-up has no route of its own, so the
 * router goes on reporting /login and the screen is recognised by its type.
 */
#include "app/features/auth/auth_providers.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/sign_up_screen.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/backend/support/backend_fixture.h"

#include <QJsonDocument>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// The invite request needs both ids, and the school's id is compared again with the school of the
// user who joined.
struct School {
    QString id;
    QString classId;
};

School freshSchool()
{
    School school;
    school.id = createSchool();
    school.classId = createClass(school.id);
    return school;
}

// An invite code of school for a teacher, made by a fresh administrator.
QString inviteCode(const School &school)
{
    const TestUser admin = signUpUser(QStringLiteral("admin"));
    grantRole(admin, school.id, QStringLiteral("admin"));
    const QJsonObject args{{"p_school_id", school.id}, {"p_role", "teacher"}, {"p_class_id", school.classId}};
    const HttpReply reply = requestAs(admin.accessToken, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                      QJsonDocument(args).toJson(), {{"Content-Type", "application/json"}});
    // The check is not fatal, because a function that returns a string cannot use ASSERT. A
    // refused request is thus reported here, ahead of the sign-up that depends on the code.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().toString();
}

// An app that has been taken to the sign-up screen. Failing to get there is recorded but does not
// stop the test, so screen() can still be null after construction.
struct SignUpFixture : AppScreenFixture {
    SignUpFixture()
    {
        waitFor("/login");
        click("signUpLink");
        EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; }));
    }
    // Null whenever another screen is on top, which is how the waits notice that the form was
    // opened or left. It is looked up afresh on each call, so no pointer to a deleted screen is
    // held.
    SignUpScreen *screen() const { return qobject_cast<SignUpScreen *>(router->currentScreen()); }

    void fill(const QString &code, const QString &first, const QString &last, const QString &email,
              const QString &password)
    {
        type("signUpInviteCode", code);
        type("signUpFirstName", first);
        type("signUpLastName", last);
        type("signUpEmail", email);
        type("signUpPassword", password);
    }
    // Fits only attempts that stay on the form. After a successful sign-up the screen is replaced
    // and screen() becomes null, so this wait would fail; those tests click the button and wait
    // for /home.
    void submit()
    {
        click("createAccountButton");
        EXPECT_TRUE(waitUntil([&] { return screen() && !screen()->isBusy(); }));
    }
};

} // namespace

TEST(SignUpScreen, ValidatesEveryFieldOnlyWhenCreating)
{
    SignUpFixture f;
    f.click("createAccountButton");
    EXPECT_EQ(f.shown("signUpInviteCodeError"), "Enter your invite code");
    EXPECT_EQ(f.shown("signUpFirstNameError"), "Required");
    EXPECT_EQ(f.shown("signUpLastNameError"), "Required");
    EXPECT_EQ(f.shown("signUpEmailError"), "Required");
    EXPECT_EQ(f.shown("signUpPasswordError"), "Required");

    // A seven-character code (shown as ABCD-EFG) and a password the sign-in would take.
    f.fill("abcdefg", " ", "Smit", "anna.school", "1234567");
    EXPECT_EQ(f.get<QLineEdit>("signUpInviteCode")->text(), "ABCD-EFG");
    f.click("createAccountButton");
    EXPECT_EQ(f.shown("signUpInviteCodeError"), "Code should be XXXX-XXXX format");
    EXPECT_EQ(f.shown("signUpFirstNameError"), "Required");
    EXPECT_EQ(f.shown("signUpLastNameError"), "");
    EXPECT_EQ(f.shown("signUpEmailError"), "Enter a valid email");
    EXPECT_EQ(f.shown("signUpPasswordError"), "At least 8 characters");
    // A form that fails its own checks must not start a request, so it is neither busy nor showing
    // a banner from the backend.
    EXPECT_FALSE(f.screen()->isBusy());
    EXPECT_EQ(f.shown("signUpErrorBannerText"), "");
}

TEST(SignUpScreen, AValidCodeLandsHomeWithoutASeparateSignIn)
{
    const School school = freshSchool();
    const QString code = inviteCode(school);
    SignUpFixture f;
    const QString email = uniqueName("joined") + "@school.test";
    // Lower case and without its dash: the field writes it as shown.
    f.fill(code.toLower().remove('-'), "  Anna ", " Smit", "  " + email + " ", "Pass-word-1");
    // A code such as ABCD-EFGH is typed as abcdefgh; the field must restore the capitals and the
    // dash, so that its text equals the code as issued.
    EXPECT_EQ(f.get<QLineEdit>("signUpInviteCode")->text(), code);
    f.click("createAccountButton");
    ASSERT_TRUE(f.waitFor("/home"));
    // Screens that left the stack are deleted on the next turns of the event loop.
    EXPECT_TRUE(waitUntil([&] {
        return f.find<SignUpScreen>("signUpScreen") == nullptr && f.find<LoginScreen>("loginScreen") == nullptr;
    }));
    const auto user = heldUser(f.scope.container().read(authNotifierProvider));
    ASSERT_TRUE(user.has_value());
    // The blanks typed around the values must be gone: "  Anna " and " Smit" join to "Anna Smit",
    // and the address matches in the same way.
    EXPECT_EQ(user->fullName(), "Anna Smit");
    EXPECT_EQ(user->user().email, email);
    EXPECT_EQ(user->schoolId(), school.id);
}

TEST(SignUpScreen, RefusalsShowTheirOwnTextAndKeepTheFields)
{
    const School school = freshSchool();
    const QString used = inviteCode(school);
    {
        // Spends the code in an app of its own. The app ends with the block, but the code stays
        // used on the backend for the first case below.
        SignUpFixture f;
        f.fill(used, "First", "User", uniqueName("first") + "@school.test", "Pass-word-1");
        f.click("createAccountButton");
        ASSERT_TRUE(f.waitFor("/home"));
    }
    const TestUser existing = signUpUser(QStringLiteral("existing"));
    struct Case {
        const char *what;
        QString code;
        QString email;
        QString password;
        const char *banner;
    };
    // The last row has an unspent code and the account's real password, so the address that is
    // already taken is the only reason for its refusal.
    const Case cases[] = {
        {"used code", used, uniqueName("late") + "@school.test", "Pass-word-1", "Invalid invite code"},
        {"unknown code", "ZZZZ-ZZZZ", uniqueName("guess") + "@school.test", "Pass-word-1", "Invalid invite code"},
        {"already registered", inviteCode(school), existing.email, existing.password,
         "This email address is already registered. Please sign in instead."},
    };
    for (const auto &c : cases) {
        SignUpFixture f;
        f.fill(c.code, "Anna", "Smit", c.email, c.password);
        f.submit();
        EXPECT_EQ(f.shown("signUpErrorBannerText"), QString(c.banner)) << c.what;
        EXPECT_EQ(f.router->location(), "/login") << c.what;
        // The route check above would also pass on the login screen, so this line is what shows
        // that the form is still open. It is fatal because the field checks that follow rely on
        // the form.
        ASSERT_NE(f.screen(), nullptr) << c.what;
        EXPECT_EQ(f.get<QLineEdit>("signUpInviteCode")->text(), c.code) << c.what;
        EXPECT_EQ(f.get<QLineEdit>("signUpEmail")->text(), c.email) << c.what;
        EXPECT_TRUE(f.get<QPushButton>("createAccountButton")->isEnabled()) << c.what;
        EXPECT_FALSE(heldUser(f.scope.container().read(authNotifierProvider)).has_value()) << c.what;
    }
}

TEST(SignUpScreen, ASecondPressWhileCreatingStartsNothing)
{
    const School school = freshSchool();
    const QString code = inviteCode(school);
    SignUpFixture f;
    int signUps = 0;
    // Counts SignedIn events at the client, so a second completed sign-up would be noticed even
    // though the app ends at /home either way.
    QObject::connect(&f.scope.client().auth(), &platform::backend::AuthClient::authStateChanged, &f.window,
                     [&](const platform::backend::AuthState &state) {
                         signUps += state.event == platform::backend::AuthChangeEvent::SignedIn;
                     });
    f.fill(code, "Anna", "Smit", uniqueName("once") + "@school.test", "Pass-word-1");
    f.click("createAccountButton");
    // The second press has to come while the first attempt is running. It uses Return in the
    // password field, which can be pressed although the button is disabled.
    ASSERT_TRUE(f.screen()->isBusy());
    EXPECT_FALSE(f.get<QPushButton>("createAccountButton")->isEnabled());
    QTest::keyClick(f.get<QLineEdit>("signUpPassword"), Qt::Key_Return);
    ASSERT_TRUE(f.waitFor("/home"));
    // Read only after /home is reached, when the first attempt has had time to deliver its event.
    EXPECT_EQ(signUps, 1);
}
