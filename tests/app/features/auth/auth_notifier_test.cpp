/*
 * Drives the auth notifier against a test backend and checks the state it settles in: a user, no
 * user or an error. Accounts, schools and roles are made first through the backend fixture; an
 * AppTestScope then stands for one running app, the notifier acts in it, and state() reads the
 * outcome. The restart tests build a second scope from what the first one stored, so the sign-in,
 * the copying of the stores and any token refresh have to happen in the order written.
 */
#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"
#include "platform/core/errors.h"
#include "tests/app/support/app_test_scope.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::state::AsyncValue;

namespace {

using UserState = AsyncValue<std::optional<AppUser>>;

// The class is created inside the school, so the two ids can go together into a role grant or an
// invite request.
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

// Reads the current value without waiting for it, so pending work has to be finished first with
// runTask or waitUntil.
UserState state(AppTestScope &scope)
{
    return scope.container().read(authNotifierProvider);
}

// Gives a printable text even when there is no error, so a failing assertion can stream it
// whatever form the state has.
QString errorOf(const UserState &value)
{
    return value.hasError() ? platform::core::errorText(value.error()) : QStringLiteral("<no error>");
}

// An invite code of school for role, made by a fresh administrator.
QString inviteCode(const School &school, const QString &role)
{
    // The role is granted before the request below, which then runs with the token of an admin of
    // the same school the code is for.
    const TestUser admin = signUpUser(QStringLiteral("admin"));
    grantRole(admin, school.id, QStringLiteral("admin"));
    const QJsonObject args{{"p_school_id", school.id}, {"p_role", role}, {"p_class_id", school.classId}};
    const HttpReply reply = requestAs(admin.accessToken, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                      QJsonDocument(args).toJson(), {{"Content-Type", "application/json"}});
    // An ASSERT cannot be used in a function that returns a string, so a refused request is
    // recorded here and the helper still returns to its caller.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().toString();
}

// Signs in through the notifier and waits for the state to settle.
void signIn(AppTestScope &scope, const QString &email, const QString &password)
{
    // A refused sign-in ends up in the notifier's state and does not come out of runTask, which is
    // why callers look at state() afterwards.
    auto notifier = authNotifierProvider.notifier(scope.container());
    runTask(notifier->signInWithEmail(email, password));
}

} // namespace

TEST(AuthNotifier, SignInBuildsTheUserFromProfileAndRolesAndCachesThem)
{
    const School school = freshSchool();
    const TestUser user = signUpUser(QStringLiteral("teacher"));
    grantRole(user, school.id, QStringLiteral("teacher"), school.classId);

    AppTestScope scope;
    // Waits for the first load to end with no user, so that it cannot overlap with the sign-in
    // that follows.
    EXPECT_FALSE(runTask(scope.container().future(authNotifierProvider)).has_value());
    signIn(scope, user.email, user.password);

    const auto signedIn = heldUser(state(scope));
    ASSERT_TRUE(signedIn.has_value()) << errorOf(state(scope)).toStdString();
    EXPECT_EQ(signedIn->id(), user.id);
    EXPECT_EQ(signedIn->role(), ZumbelRole::teacher);
    EXPECT_EQ(signedIn->schoolId(), school.id);
    EXPECT_EQ(signedIn->classId(), school.classId);
    EXPECT_TRUE(signedIn->isClassScopedOnly());

    // Both cache entries are looked up by the user's id, and the single granted role has to give
    // exactly one cached row.
    auto cache = scope.container().read(entityCacheServiceProvider);
    EXPECT_TRUE(runTask(cache->get("user_profile", user.id)).has_value());
    EXPECT_EQ(runTask(cache->list("user_roles", user.id)).size(), 1);
}

TEST(AuthNotifier, FailedSignInBecomesTheErrorFormOfTheState)
{
    const TestUser user = signUpUser(QStringLiteral("wrongpw"));
    struct Case {
        const char *what;
        QUrl url;
        QString password;
    };
    // The second row carries the right password, so only the unreachable URL can cause its error.
    const Case cases[] = {
        {"wrong password", QUrl(), QStringLiteral("not-the-password")},
        {"unreachable backend", unreachableUrl(), user.password},
    };
    for (const auto &c : cases) {
        AppTestScope::Options options;
        options.url = c.url;
        AppTestScope scope(options);
        signIn(scope, user.email, c.password);
        EXPECT_TRUE(state(scope).hasError()) << c.what;
        EXPECT_FALSE(heldUser(state(scope)).has_value()) << c.what;
        EXPECT_FALSE(scope.client().auth().session().has_value()) << c.what;
    }
}

TEST(AuthNotifier, SignUpWithInviteCodes)
{
    const School school = freshSchool();
    // A code works once. This one is spent in the block below, so that the "used code" case has a
    // genuine but spent code to offer.
    const QString used = inviteCode(school, QStringLiteral("teacher"));
    {
        // Redeem it once so it is used.
        AppTestScope scope;
        auto notifier = authNotifierProvider.notifier(scope.container());
        runTask(
            notifier->signUpWithInvite({uniqueName("first") + "@school.test", "Ann", used, "First", "Pass-word-1"}));
        ASSERT_TRUE(heldUser(state(scope)).has_value()) << errorOf(state(scope)).toStdString();
    }
    const TestUser existing = signUpUser(QStringLiteral("existing"));

    struct Case {
        const char *what;
        QString email;
        QString password;
        QString code;
        QString error; // empty: success
    };
    // A second, unspent code for the row that succeeds. Its lower-case form with a blank at the
    // end must still be accepted.
    const QString fresh = inviteCode(school, QStringLiteral("teacher"));
    const Case cases[] = {
        {"lower case with a trailing blank",
         uniqueName("new") + "@school.test",
         "Pass-word-1",
         fresh.toLower() + QStringLiteral(" "),
         {}},
        {"used code", uniqueName("late") + "@school.test", "Pass-word-1", used, "Invalid invite code"},
        {"unknown code", uniqueName("guess") + "@school.test", "Pass-word-1", "ZZZZ-ZZZZ", "Invalid invite code"},
        {"already registered", existing.email, existing.password, inviteCode(school, QStringLiteral("teacher")),
         "This email address is already registered. Please sign in instead."},
    };
    for (const auto &c : cases) {
        AppTestScope scope;
        auto notifier = authNotifierProvider.notifier(scope.container());
        // The values go in by position: e-mail, first name, code, last name, password. The full
        // name "Bea Botha" checked below depends on this order.
        runTask(notifier->signUpWithInvite({c.email, "Bea", c.code, "Botha", c.password}));
        if (c.error.isEmpty()) {
            const auto user = heldUser(state(scope));
            ASSERT_TRUE(user.has_value()) << c.what << ": " << errorOf(state(scope)).toStdString();
            EXPECT_EQ(user->fullName(), "Bea Botha") << c.what;
            EXPECT_EQ(user->role(), ZumbelRole::teacher) << c.what;
            EXPECT_EQ(user->schoolId(), school.id) << c.what;
        } else {
            // The "already registered" row gives the existing account's real password, so a plain
            // sign-in would work. The session check makes sure that a refused sign-up does not
            // quietly become one.
            EXPECT_EQ(errorOf(state(scope)), c.error) << c.what;
            EXPECT_FALSE(scope.client().auth().session().has_value()) << c.what << ": left signed in";
        }
    }
}

namespace {

// A copy of a scope's stored session, so a later refresh there leaves it stale.
AppTestScope::Options copyOfStoredSession(const AppTestScope &scope)
{
    AppTestScope::Options copy;
    // New stores are filled value by value. Handing over the pointers instead would let a refresh
    // in the first scope replace the token in the copy as well.
    copy.preferences = std::make_shared<platform::backend::MemoryPreferencesStore>();
    for (auto it = scope.options().preferences->values().begin(); it != scope.options().preferences->values().end();
         ++it)
        copy.preferences->setValue(it.key(), it.value());
    copy.secrets = std::make_shared<platform::backend::MemorySecretStore>();
    for (auto it = scope.options().secrets->values().begin(); it != scope.options().secrets->values().end(); ++it)
        runTask(copy.secrets->write(it.key(), it.value()));
    // Only the two stores are separate; directory is taken over from the first scope as it is.
    copy.directory = scope.options().directory;
    return copy;
}

// A clock for a restarted scope: the real time plus 7,200,000 ms, which is far enough for the
// stored session to count as expired.
qint64 twoHoursAhead()
{
    return QDateTime::currentMSecsSinceEpoch() + 2LL * 3600 * 1000;
}

} // namespace

TEST(AuthNotifier, OfflineStartKeepsTheCachedUser)
{
    const School school = freshSchool();
    const TestUser user = signUpUser(QStringLiteral("offline"));
    grantRole(user, school.id, QStringLiteral("headmaster"));

    // This sign-in leaves behind the session and the cached user that both offline starts below
    // rely on, so it has to succeed before they run.
    AppTestScope online;
    signIn(online, user.email, user.password);
    ASSERT_TRUE(heldUser(state(online)).has_value());

    struct Case {
        const char *what;
        bool expired;
        const char *line;
    };
    // The log line tells the two paths apart, as both end with the same user. With a valid session
    // it is the profile fetch that fails and turns to the cache; with an expired one the token
    // refresh fails.
    const Case cases[] = {
        {"valid session", false, "[Auth] profile/roles fetch offline → cache: "},
        {"expired session", true, "[Auth] session refresh failed, keeping the cached user: "},
    };
    for (const auto &c : cases) {
        // Capturing begins before the scope is built, so lines logged during its start are caught
        // too.
        LogCapture log;
        AppTestScope::Options options = online.restartOptions();
        options.url = unreachableUrl();
        if (c.expired)
            options.clock = &twoHoursAhead;
        AppTestScope offline(options);
        const auto cached = runTask(offline.container().future(authNotifierProvider));
        ASSERT_TRUE(cached.has_value()) << c.what;
        EXPECT_EQ(cached->role(), ZumbelRole::headmaster) << c.what;
        EXPECT_EQ(cached->schoolId(), school.id) << c.what;
        EXPECT_FALSE(log.linesStartingWith(c.line).isEmpty()) << c.what;
        // A backend that cannot be reached has not refused anything, so even the expired session
        // must be kept.
        EXPECT_TRUE(offline.client().auth().session().has_value()) << c.what << ": session dropped";
    }
}

TEST(AuthNotifier, RefusedRefreshSignsOut)
{
    const TestUser user = signUpUser(QStringLiteral("refused"));
    AppTestScope first;
    signIn(first, user.email, user.password);
    // The copy has to be taken before the refresh further down, while both scopes still hold the
    // same refresh token.
    AppTestScope::Options stale = copyOfStoredSession(first);
    // Valid when the client loads it (no recovery at start), expired when the
    // user is read: the repository's own refresh meets the refusal.
    static qint64 aheadMs = 0;
    // A static keeps its value if the test is repeated in the same process, so it is set back by
    // hand.
    aheadMs = 0;
    // The lambda reads aheadMs on each call, so changing the variable later moves the clock of a
    // scope that is already running.
    stale.clock = [] { return QDateTime::currentMSecsSinceEpoch() + aheadMs; };
    runTask(first.client().auth().refreshSession()); // the copied refresh token is now spent

    LogCapture log;
    AppTestScope restarted(stale);
    aheadMs = 2LL * 3600 * 1000;
    // Unlike in the offline test the backend does answer, and its refusal of the spent token must
    // end the session and leave no user.
    EXPECT_FALSE(runTask(restarted.container().future(authNotifierProvider)).has_value());
    EXPECT_FALSE(log.linesStartingWith("[Auth] session refresh failed, signing out: ").isEmpty());
    EXPECT_FALSE(restarted.client().auth().session().has_value());
}

TEST(AuthNotifier, SignOutFromTheNotifierOrElsewhereEmptiesTheState)
{
    const School school = freshSchool();
    const TestUser user = signUpUser(QStringLiteral("signout"));
    grantRole(user, school.id, QStringLiteral("admin"));

    // The sync provider is read once for its effect and its value is dropped. The later steps
    // change the session on the client directly, and the notifier's state has to follow them
    // without being called.
    AppTestScope scope;
    (void)scope.container().read(authStreamSyncProvider);
    signIn(scope, user.email, user.password);
    ASSERT_TRUE(heldUser(state(scope)).has_value());
    runTask(authNotifierProvider.notifier(scope.container())->signOut());
    EXPECT_FALSE(heldUser(state(scope)).has_value());

    // A session that comes back outside the notifier fills the empty state ...
    runTask(scope.client().auth().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(waitUntil([&] { return heldUser(state(scope)).has_value(); }));
    // ... and a sign-out from elsewhere empties it again.
    scope.client().auth().signOutLocally();
    // An intermediate loading state may hold no user either, so it is excluded to make sure that
    // the state has really settled as empty.
    EXPECT_TRUE(waitUntil([&] { return !heldUser(state(scope)).has_value() && !state(scope).isLoading(); }));
}
