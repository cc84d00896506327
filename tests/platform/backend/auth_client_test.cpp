// Sessions, the request wrapper, events and persistence, against an auth
// service answered in memory with a clock the test moves.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "tests/platform/backend/fake_auth_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using namespace std::chrono_literals;
using zumbel::platform::core::BackendError;
using zumbel::test::FakeAuthService;
using zumbel::test::FakeTransport;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

const QString kKey = QStringLiteral("sb_publishable_abc");
const QString kStorageKey = QStringLiteral("sb-myproj-auth-token");
// Milliseconds, and a whole number of seconds, so an expiry given in seconds converts back without
// loss: 1'700'000'000 + 3600 s is kStart + 3600'000 ms.
constexpr qint64 kStart = 1'700'000'000'000;

// Stands for a machine with no credential store. The bodies hold no co_ keyword, so they are plain
// functions: the exception leaves the call itself, before there is a task to await.
class ThrowingSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { throw SecretStoreUnavailable("no secret service"); }
    QCoro::Task<void> write(QString, QString) override { throw SecretStoreUnavailable("no secret service"); }
    QCoro::Task<void> remove(QString) override { throw SecretStoreUnavailable("no secret service"); }
};

// GoogleTest builds a new fixture for each test, so clock, service, stores and transport start
// afresh. Clients are made inside the tests from these members; two clients made in one test share
// the stores, which is how a restart is played.
class AuthClientTest : public ::testing::Test {
protected:
    AuthClientTest() : now(std::make_shared<qint64>(kStart)), service(now)
    {
        // The service is looked up through the fixture on each request, so changing its switches,
        // or assigning a whole new service as the wrapper table does, takes effect without
        // installing the handler again.
        transport->handler = [this](const HttpRequest &r) { return service.handle(r); };
    }

    // listen: record the events from before the stored session loads.
    std::unique_ptr<BackendClient> makeClient(std::shared_ptr<SecretStore> secretStore = nullptr, bool listen = false)
    {
        // Prefs and secrets are read when this runs: a test that swaps a store must do so before
        // making the client.
        BackendOptions options{QUrl(QStringLiteral("https://myproj.example.co")), kKey};
        // Short enough that a test can wait through several retries in real time.
        options.refreshRetryDelay = 20ms;
        // The clock closure holds its own shared pointer to the number the service also reads, so
        // moving *now moves both sides together.
        auto client = std::make_unique<BackendClient>(
            options,
            BackendClient::Services{prefs, secretStore ? secretStore : secrets, transport, [n = now] { return *n; }});
        // Has to come before start(): a listener added later is told just the latest event, so a
        // quick background refresh could hide InitialSession.
        if (listen)
            record(*client);
        runTask(client->start());
        return client;
    }

    // Uses the service's own password, so it is accepted while the service is reachable. On a new
    // service the first sign-in yields access-1 and refresh-1.
    void signIn(BackendClient &client)
    {
        runTask(client.auth().signInWithPassword("ann@example.com", service.password));
    }

    // Events seen by one listener from now on.
    void record(BackendClient &client)
    {
        // The listener and the fixture share the list, so it stays put when the vector of lists
        // grows. Lists are numbered in the order of the record() calls.
        auto events = std::make_shared<QList<AuthChangeEvent>>();
        recorded.push_back(events);
        client.auth().onAuthStateChange(&context, [events](const AuthState &s) { events->append(s.event); });
    }
    QList<AuthChangeEvent> &events(int i = 0) { return *recorded.at(i); }

    // Sends a plain table read and returns the header it carried. The last request is taken
    // because a token refresh may go out first. The recorded requests are cleared, which ends the
    // life of references a test took into them and restarts the counts of requestsTo().
    QByteArray authorizationOf(BackendClient &client)
    {
        transport->requests.clear();
        runTask(client.from("children").select("id").execute());
        return transport->requests.last().header("Authorization").value_or("");
    }

    // Counts recorded requests by exact path. The grant is looked for as a substring of the query,
    // so "refresh_token" matches grant_type=refresh_token and leaves out password sign-ins; an
    // empty grant counts them all.
    int requestsTo(const QString &path, const QString &grant = {}) const
    {
        int n = 0;
        for (const HttpRequest &r : transport->requests)
            if (r.url.path() == path && (grant.isEmpty() || r.url.query().contains(grant)))
                ++n;
        return n;
    }

    // Has to stay declared above the service: members are initialised in declaration order, and
    // the service copies this pointer in its constructor.
    std::shared_ptr<qint64> now;
    FakeAuthService service;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    QObject context;
    std::vector<std::shared_ptr<QList<AuthChangeEvent>>> recorded;
};

} // namespace

// The base URL may end in a slash without doubling it in the paths. The realtime scheme follows
// the page scheme, https to wss and http to ws, and the port is kept there; the expected storage
// keys hold the first label of the host and no port.
TEST_F(AuthClientTest, EndpointsAndStorageKeyFollowTheUrl)
{
    const BackendEndpoints e = BackendEndpoints::forUrl(QUrl("https://myproj.example.co/"));
    EXPECT_EQ(e.rest, "https://myproj.example.co/rest/v1");
    EXPECT_EQ(e.auth, "https://myproj.example.co/auth/v1");
    EXPECT_EQ(e.storage, "https://myproj.example.co/storage/v1");
    EXPECT_EQ(e.functions, "https://myproj.example.co/functions/v1");
    EXPECT_EQ(e.realtime, "wss://myproj.example.co/realtime/v1");
    EXPECT_EQ(BackendEndpoints::forUrl(QUrl("http://127.0.0.1:5400")).realtime, "ws://127.0.0.1:5400/realtime/v1");
    EXPECT_EQ(sessionStorageKey(QUrl("https://myproj.example.co")), kStorageKey);
    EXPECT_EQ(sessionStorageKey(QUrl("http://localhost:5400")), "sb-localhost-auth-token");
}

// Works on the one shared instance, unlike the other tests here, so it expects that nothing in the
// process has initialised it before. The hosts differ so that the endpoint read at the end tells
// which call won.
TEST_F(AuthClientTest, SecondInitialisationIsSkipped)
{
    BackendOptions first{QUrl("http://first.example.co"), kKey};
    BackendOptions second{QUrl("http://second.example.co"), kKey};
    EXPECT_FALSE(BackendClient::isInitialized());
    EXPECT_THROW(BackendClient::instance(), zumbel::platform::core::ZumbelError);
    runTask(BackendClient::initialize(first, {prefs, secrets, transport, nullptr}));
    runTask(BackendClient::initialize(second, {prefs, secrets, transport, nullptr}));
    EXPECT_EQ(BackendClient::instance().endpoints().rest, "http://first.example.co/rest/v1");
}

TEST_F(AuthClientTest, SignInCarriesTheUserTokenAndReplaysTheLatestEvent)
{
    auto client = makeClient();
    // Added after start(), yet its list begins with InitialSession: that was the latest event and
    // is replayed to it.
    record(*client);
    EXPECT_EQ(authorizationOf(*client), "Bearer " + kKey);

    signIn(*client);
    // A reference into the recorded list. Everything checked on it has to come before
    // authorizationOf() below, which clears that list.
    const HttpRequest &signInRequest = transport->requests.last();
    EXPECT_EQ(signInRequest.url.toString(), "https://myproj.example.co/auth/v1/token?grant_type=password");
    EXPECT_EQ(signInRequest.header("apikey"), kKey.toUtf8());
    EXPECT_EQ(signInRequest.header("Authorization"), "Bearer " + kKey.toUtf8());
    // Compared as text, so the order of the keys and the lack of spaces count too.
    EXPECT_EQ(signInRequest.body, R"({"email":"ann@example.com","password":"correct horse"})");

    ASSERT_TRUE(client->auth().user());
    EXPECT_EQ(client->auth().user()->id, "user-1");
    EXPECT_EQ(client->auth().user()->email, "ann@example.com");
    EXPECT_EQ(client->auth().user()->userMetadata.value("full_name"), "Ann Lee");
    EXPECT_EQ(authorizationOf(*client), "Bearer access-1");
    EXPECT_EQ(authorizationOf(*client), "Bearer access-1"); // taking the token leaves it in place

    // A listener arriving now hears the sign-in first.
    record(*client);
    EXPECT_EQ(events(0), QList({AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn}));
    EXPECT_EQ(events(1), QList({AuthChangeEvent::SignedIn}));

    // Each of these three calls adds one event to the first list. The refresh also replaces
    // access-1 by access-2, so the header check on access-1 has to stand above it.
    runTask(client->auth().refreshSession());
    runTask(client->auth().updatePassword("new password 1"));
    runTask(client->auth().signOut());
    const QList expected = {AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn, AuthChangeEvent::TokenRefreshed,
                            AuthChangeEvent::UserUpdated, AuthChangeEvent::SignedOut};
    EXPECT_EQ(events(0), expected);
    // With the session gone the publishable key is the bearer again, as before the sign-in.
    EXPECT_EQ(authorizationOf(*client), "Bearer " + kKey);
}

TEST_F(AuthClientTest, WrongPasswordFailsWithTheServiceMessage)
{
    auto client = makeClient();
    try {
        runTask(client->auth().signInWithPassword("ann@example.com", "wrong"));
        // FAIL() records the failure and returns from the test, so a call that wrongly succeeds
        // cannot pass by never reaching the catch.
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 400);
        // This text comes from the error_description field of the answer, while a refused refresh
        // carries its text in msg; the client has to read both shapes.
        EXPECT_EQ(error.message(), "Invalid login credentials");
        EXPECT_FALSE(isTransient(error));
    }
    EXPECT_FALSE(client->auth().session());
}

// The wrapper over (session state, refresh outcome, clock).
TEST_F(AuthClientTest, WrapperRefreshesAnExpiredSessionFirst)
{
    // Taken against a one-hour session: Fresh is one minute after sign-in, InsideMargin ten
    // seconds before the expiry, PastExpiry one millisecond after it.
    enum class Clock { Fresh, InsideMargin, PastExpiry };
    struct Case {
        const char *name;
        Clock clock;
        FakeAuthService::RefreshMode refresh;
        QByteArray header; // empty: the request fails
        bool transientError;
        bool keepsSession;
    };
    using M = FakeAuthService::RefreshMode;
    // The rule behind the rows: inside the margin the old token still works, so a failed refresh
    // falls back on it; past the expiry there is nothing to fall back on and the request fails
    // with the refresh error. A refusal drops the session in both cases, even where the request
    // still goes out with the old token.
    const std::vector<Case> cases = {
        {"fresh session: no refresh", Clock::Fresh, M::Offline, "Bearer access-1", false, true},
        {"inside margin, refreshed", Clock::InsideMargin, M::Answer, "Bearer access-2", false, true},
        {"inside margin, refresh unreachable: old token", Clock::InsideMargin, M::Offline, "Bearer access-1", false,
         true},
        {"inside margin, refresh refused: old token", Clock::InsideMargin, M::Refuse, "Bearer access-1", false, false},
        {"past expiry, refreshed", Clock::PastExpiry, M::Answer, "Bearer access-2", false, true},
        {"past expiry, refresh unreachable: fails transiently", Clock::PastExpiry, M::Offline, "", true, true},
        {"past expiry, refresh refused: fails for good", Clock::PastExpiry, M::Refuse, "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *now = kStart;
        // Resets the counter, so every row starts again at access-1, and puts refreshMode back to
        // Answer. The clock is set back first because the expiry is worked out from it at sign-in.
        service = FakeAuthService(now);
        // A fresh store, so that the new client does not find the session half left by the row
        // before.
        prefs = std::make_shared<MemoryPreferencesStore>();
        auto client = makeClient();
        signIn(*client);
        // The service's default lifetime of 3600 s in milliseconds, counted from the sign-in at
        // kStart.
        const qint64 expiry = kStart + 3600'000;
        *now = c.clock == Clock::Fresh       ? kStart + 60'000
            : c.clock == Clock::InsideMargin ? expiry - 10'000
                                             : expiry + 1;
        // Set after the service was replaced, which would otherwise undo it. Password sign-in does
        // not look at this switch.
        service.refreshMode = c.refresh;
        transport->requests.clear();
        try {
            runTask(client->from("children").select("id").execute());
            // Also catches a row that should have failed: its expected header is empty, while a
            // request that went through carries a bearer.
            EXPECT_EQ(transport->requests.last().header("Authorization"), c.header);
        } catch (const std::exception &error) {
            EXPECT_TRUE(c.header.isEmpty()) << error.what();
            EXPECT_EQ(isTransient(error), c.transientError);
            // The refresh is on record even when it was unreachable, because the transport notes a
            // request before asking the handler.
            EXPECT_EQ(transport->requests.last().url.path(), "/auth/v1/token"); // nothing else was sent
        }
        // Exactly one attempt outside the fresh row: a failed refresh is not tried again within
        // the same request.
        EXPECT_EQ(requestsTo("/auth/v1/token", "refresh_token"), c.clock == Clock::Fresh ? 0 : 1);
        EXPECT_EQ(client->auth().session().has_value(), c.keepsSession);
    }
}

// The names are written in unusual case on purpose. Two headers in all show that the wrapper
// matched them regardless of case and added no second Authorization or apikey beside them.
TEST_F(AuthClientTest, WrapperKeepsCredentialsTheRequestAlreadyCarries)
{
    auto client = makeClient();
    signIn(*client);
    HttpRequest request;
    request.url = QUrl(client->endpoints().rest + "/children");
    setHeader(request.headers, "authorization", "Bearer mine");
    setHeader(request.headers, "APIKEY", "other-key");
    runTask(client->sendAuthorized(request));
    const HttpRequest &sent = transport->requests.last();
    EXPECT_EQ(sent.headers.size(), 2);
    EXPECT_EQ(sent.header("Authorization"), "Bearer mine");
    EXPECT_EQ(sent.header("apikey"), "other-key");
}

// The same call fails twice with opposite results. An unreachable service says nothing about the
// session, so both it and its stored half stay; a refusal is final, so memory, preferences and
// secrets are all emptied and SignedOut is sent.
TEST_F(AuthClientTest, TransientRefreshKeepsTheSessionAndRefusedRefreshSignsOut)
{
    auto client = makeClient();
    signIn(*client);
    record(*client);
    service.refreshMode = FakeAuthService::RefreshMode::Offline;
    EXPECT_THROW(runTask(client->auth().refreshSession()), BackendError);
    // The fake throws before it spends the token, so refresh-1 is still good on both sides.
    EXPECT_EQ(client->auth().session()->refreshToken, "refresh-1");
    EXPECT_TRUE(prefs->value(kStorageKey));
    EXPECT_EQ(events(), QList({AuthChangeEvent::SignedIn}));

    service.refreshMode = FakeAuthService::RefreshMode::Refuse;
    try {
        runTask(client->auth().refreshSession());
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.message(), "Invalid Refresh Token: Refresh Token Not Found");
        // Taken from error_code; the answer's code field holds the number 400.
        EXPECT_EQ(error.code(), "refresh_token_not_found");
        EXPECT_FALSE(isTransient(error));
    }
    EXPECT_FALSE(client->auth().session());
    EXPECT_FALSE(prefs->value(kStorageKey));
    EXPECT_TRUE(secrets->values().isEmpty());
    EXPECT_EQ(events(), QList({AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut}));
}

// A portal's sign-in page answers the refresh in the service's place (its
// redirect followed): no word on the session, which stays to be refreshed later.
TEST_F(AuthClientTest, ARefreshAnsweredByAPageKeepsTheSession)
{
    auto client = makeClient();
    signIn(*client);
    record(*client);
    // Replaces just the refresh answer; other requests still reach the service. Installed after
    // the sign-in, so there is a session to lose.
    transport->handler = [this](const HttpRequest &r) {
        if (r.url.path() != "/auth/v1/token" || !r.url.query().contains("refresh_token"))
            return service.handle(r);
        HttpResponse page;
        // A success status, so the status alone cannot tell this page from a real token answer.
        page.status = 200;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        page.body = "<html><body><form>Sign in to the Wi-Fi</form></body></html>";
        return page;
    };
    std::exception_ptr failure;
    try {
        runTask(client->auth().refreshSession());
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_TRUE(isTransient(failure));
    EXPECT_TRUE(isConnectionFailure(failure)) << "told in plain words";
    // ASSERT rather than EXPECT: the next line looks into the session and must not run without
    // one.
    ASSERT_TRUE(client->auth().session()) << "signed out";
    EXPECT_EQ(client->auth().session()->refreshToken, "refresh-1");
    EXPECT_TRUE(prefs->value(kStorageKey));
    EXPECT_EQ(events(), QList({AuthChangeEvent::SignedIn}));
}

// The fake accepts a refresh token once. Were the client to send refresh-1 again, the second
// refresh would be refused; instead it sends refresh-2 and ends with access-3.
TEST_F(AuthClientTest, RefreshRotatesTheRefreshToken)
{
    auto client = makeClient();
    signIn(*client);
    runTask(client->auth().refreshSession());
    EXPECT_EQ(transport->requests.last().body, R"({"refresh_token":"refresh-1"})");
    EXPECT_EQ(client->auth().session()->refreshToken, "refresh-2");
    runTask(client->auth().refreshSession());
    EXPECT_EQ(transport->requests.last().body, R"({"refresh_token":"refresh-2"})");
    EXPECT_EQ(client->auth().session()->accessToken, "access-3");
}

// The test's clock stands still here and real time passes, so the refresh has to come from the
// client's own timer, with no request to trigger it.
TEST_F(AuthClientTest, RefreshesAutomaticallyBeforeExpiry)
{
    service.lifetimeSeconds = 2; // the refresh falls due one second after sign-in
    auto client = makeClient();
    signIn(*client);
    record(*client);
    // Two events are the replayed SignedIn and the refresh. The wait keeps the test from depending
    // on the exact moment the timer fires.
    ASSERT_TRUE(waitUntil([&] { return events().size() == 2; }));
    EXPECT_EQ(events(), QList({AuthChangeEvent::SignedIn, AuthChangeEvent::TokenRefreshed}));
    EXPECT_EQ(client->auth().session()->accessToken, "access-2");
    EXPECT_EQ(authorizationOf(*client), "Bearer access-2");
}

TEST_F(AuthClientTest, StartingWithAnExpiredStoredSessionRefreshesInTheBackground)
{
    {
        // The client ends with this block, as at an application exit, and leaves its session in
        // the two stores for the next one to load.
        auto client = makeClient();
        signIn(*client);
    }
    // Inside the margin but not past the expiry; the service is unreachable.
    *now += 3600'000 - 5'000;
    // Set before the second client exists, so that its very first refresh already fails.
    service.refreshMode = FakeAuthService::RefreshMode::Offline;
    auto client = makeClient(nullptr, true);
    // Three attempts prove that the retry repeats itself. The password sign-in before the restart
    // is not counted, thanks to the grant.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/auth/v1/token", "refresh_token") >= 3; }));
    EXPECT_EQ(events(), QList({AuthChangeEvent::InitialSession})); // retried quietly, session kept
    // Five seconds are left on the old token, so requests go on using it while the refresh keeps
    // failing.
    EXPECT_EQ(authorizationOf(*client), "Bearer access-1");

    // The failed attempts never spent refresh-1, so the next retry succeeds with it and is
    // answered with access-2.
    service.refreshMode = FakeAuthService::RefreshMode::Answer;
    ASSERT_TRUE(waitUntil([&] { return events().size() == 2; }));
    EXPECT_EQ(events(), QList({AuthChangeEvent::InitialSession, AuthChangeEvent::TokenRefreshed}));
    EXPECT_EQ(client->auth().session()->accessToken, "access-2");
}

// The clock moves two hours against a lifetime of one, so the stored token is long expired.
// InitialSession still comes first: loading does not wait for the refresh, whose refusal then
// signs out and clears the store.
TEST_F(AuthClientTest, StartingWithARefusedStoredSessionSignsOut)
{
    {
        auto client = makeClient();
        signIn(*client);
    }
    *now += 7200'000;
    service.refreshMode = FakeAuthService::RefreshMode::Refuse;
    auto client = makeClient(nullptr, true);
    ASSERT_TRUE(waitUntil([&] { return events().size() == 2; }));
    EXPECT_EQ(events(), QList({AuthChangeEvent::InitialSession, AuthChangeEvent::SignedOut}));
    EXPECT_FALSE(prefs->value(kStorageKey));
}

// A session is kept in two halves under the same key, the tokens in the secret store and the rest
// in the preferences. Both are needed to restore it.
TEST_F(AuthClientTest, SessionSurvivesARestartWithNoSecretInThePreferences)
{
    {
        auto client = makeClient();
        signIn(*client);
    }
    ASSERT_TRUE(prefs->value(kStorageKey));
    // Goes through every entry, not just the session's own key, so a token written under another
    // name would show as well.
    for (auto it = prefs->values().begin(); it != prefs->values().end(); ++it) {
        EXPECT_FALSE(it.value().contains("access-1")) << it.key().toStdString();
        EXPECT_FALSE(it.value().contains("refresh-1")) << it.key().toStdString();
    }
    EXPECT_TRUE(secrets->values().value(kStorageKey).contains("refresh-1"));

    auto client = makeClient();
    record(*client);
    ASSERT_TRUE(client->auth().session());
    EXPECT_EQ(client->auth().session()->accessToken, "access-1");
    EXPECT_EQ(client->auth().user()->email, "ann@example.com");
    // A restored session is announced as InitialSession and not as SignedIn.
    EXPECT_EQ(events(), QList({AuthChangeEvent::InitialSession}));
    ASSERT_TRUE(client->auth().latestState()->session);
    EXPECT_EQ(authorizationOf(*client), "Bearer access-1");

    // Tokens gone from the credential store: nobody is signed in, and the
    // leftover half is cleared.
    runTask(secrets->remove(kStorageKey));
    auto third = makeClient();
    EXPECT_FALSE(third->auth().session());
    EXPECT_FALSE(prefs->value(kStorageKey));
}

// When the tokens cannot be stored, the other half must not be written either, or the next start
// would find a session without tokens. The session still works from memory.
TEST_F(AuthClientTest, WithoutACredentialStoreTheSessionStaysInMemory)
{
    // Created before the client, so that a warning logged during start() is caught too.
    zumbel::test::LogCapture log;
    auto client = makeClient(std::make_shared<ThrowingSecretStore>());
    signIn(*client);
    EXPECT_EQ(authorizationOf(*client), "Bearer access-1");
    EXPECT_FALSE(prefs->value(kStorageKey));
    // One line for start and sign-in together; the failure is not reported anew at each use of the
    // store.
    EXPECT_EQ(log.linesStartingWith("[Auth] no credential store available, session kept in memory only: ").size(), 1);
    // A refresh brings new tokens to save, so the rule is checked again on that path.
    runTask(client->auth().refreshSession());
    EXPECT_FALSE(prefs->value(kStorageKey));
}

TEST_F(AuthClientTest, SignOutDropsTheSessionThenEndsItAtTheService)
{
    auto client = makeClient();
    signIn(*client);
    runTask(client->auth().signOut());
    // Refers into the recorded list, so its checks come before the next sign-in adds to that list.
    const HttpRequest &logout = transport->requests.last();
    EXPECT_EQ(logout.url.path(), "/auth/v1/logout");
    // The logout still needs the user's token, although the session itself is dropped.
    EXPECT_EQ(logout.header("Authorization"), "Bearer access-1");
    EXPECT_FALSE(client->auth().session());
    EXPECT_FALSE(prefs->value(kStorageKey));
    EXPECT_TRUE(secrets->values().isEmpty());

    // Offline: dropped locally all the same, and the caller hears why the
    // service was not told.
    signIn(*client);
    // Makes every request fail, not just refreshes, so it can be switched on only after the
    // sign-in.
    service.offline = true;
    try {
        runTask(client->auth().signOut());
        FAIL() << "no error";
    } catch (const std::exception &error) {
        EXPECT_TRUE(isTransient(error));
    }
    EXPECT_FALSE(client->auth().session());
}

// signOutLocally() is not a task: the session, its stored half and the event are all dealt with
// when the call returns, and no request is made.
TEST_F(AuthClientTest, LocalSignOutSendsNothing)
{
    auto client = makeClient();
    signIn(*client);
    record(*client);
    transport->requests.clear();
    client->auth().signOutLocally();
    EXPECT_TRUE(transport->requests.isEmpty());
    EXPECT_FALSE(client->auth().session());
    EXPECT_FALSE(prefs->value(kStorageKey));
    EXPECT_EQ(events(), QList({AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut}));
}

// Without a session the call fails before anything is sent, and not as transient, since trying
// again would not help.
TEST_F(AuthClientTest, UpdatePasswordNeedsASignedInUser)
{
    auto client = makeClient();
    try {
        runTask(client->auth().updatePassword("another one"));
        FAIL() << "no error";
    } catch (const std::exception &error) {
        EXPECT_FALSE(isTransient(error));
    }
    EXPECT_TRUE(transport->requests.isEmpty());

    signIn(*client);
    // The trailing space is deliberate: the password has to arrive untrimmed.
    runTask(client->auth().updatePassword("another one "));
    const HttpRequest &put = transport->requests.last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.url.path(), "/auth/v1/user");
    EXPECT_EQ(put.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(put.body, R"({"password":"another one "})");
}

TEST_F(AuthClientTest, SignUpAnswersAUserWithOrWithoutASession)
{
    auto client = makeClient();
    record(*client);
    // The fake service has no sign-up, so the test answers itself. A bare user object without
    // tokens means the account exists but nobody is signed in yet.
    transport->handler = [](const HttpRequest &) {
        return zumbel::test::jsonAnswer(200, QJsonObject{{"id", "new-user"}, {"email", "bo@example.com"}});
    };
    AuthResponse reply = runTask(client->auth().signUp("bo@example.com", "password1", {{"full_name", "Bo Li"}}));
    EXPECT_EQ(transport->requests.last().url.path(), "/auth/v1/signup");
    EXPECT_EQ(transport->requests.last().body,
              R"({"data":{"full_name":"Bo Li"},"email":"bo@example.com","password":"password1"})");
    ASSERT_TRUE(reply.user);
    EXPECT_EQ(reply.user->id, "new-user");
    EXPECT_FALSE(reply.session);
    EXPECT_FALSE(client->auth().session());

    // This time a full token answer, with the expiry in seconds. The client takes it as a sign-in.
    transport->handler = [&](const HttpRequest &) {
        return zumbel::test::jsonAnswer(200, zumbel::test::sessionJson("user-9", "a9", "r9", kStart / 1000 + 3600));
    };
    reply = runTask(client->auth().signUp("cy@example.com", "password1", {}));
    ASSERT_TRUE(reply.session);
    EXPECT_EQ(reply.user->id, "user-9");
    EXPECT_EQ(client->auth().session()->accessToken, "a9");
    // One SignedIn for two sign-ups: the reply without a session raised no event.
    EXPECT_EQ(events(), QList({AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn}));
}

TEST_F(AuthClientTest, RecoveryMailNamesOnlyTheAddress)
{
    auto client = makeClient();
    runTask(client->auth().resetPasswordForEmail("ann@example.com"));
    EXPECT_EQ(transport->requests.last().url.path(), "/auth/v1/recover");
    // The whole body is compared, so an extra field would fail the test.
    EXPECT_EQ(transport->requests.last().body, R"({"email":"ann@example.com"})");
}
