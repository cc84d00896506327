// The client against the running stand-in: builder calls with the rows they
// must give back, hostile filter values, and the auth flows end to end.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using zumbel::platform::core::BackendError;
using zumbel::test::runTask;

namespace {

// What a client keeps between runs, plus its clock. The members are shared pointers, so two
// clients connected with the same Stores, or with a copy of it, see one stored session, while a
// new Stores{} starts with nothing in common. Tests use the first to play a restart and the second
// to play another device.
struct Stores {
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Milliseconds added to the real time the client reads. It sits behind a pointer so a test can
    // move the clock of a client that is already built.
    std::shared_ptr<qint64> clockOffsetMs = std::make_shared<qint64>(0);
};

// Builds a client on the given stores and runs start() to its end before handing it over, so a
// session already in the stores can be read from auth() as soon as this returns. A temporary
// Stores will do: the clock function holds its own reference to the offset.
std::unique_ptr<BackendClient> connect(const Stores &stores)
{
    const zumbel::test::BackendInfo &info = zumbel::test::backend();
    auto client = std::make_unique<BackendClient>(
        BackendOptions{QUrl(info.apiUrl), info.publishableKey},
        BackendClient::Services{stores.prefs, stores.secrets, nullptr, [offset = stores.clockOffsetMs] {
                                    // The offset is read at each call rather than when the client
                                    // is built, so a later write to clockOffsetMs takes effect at
                                    // once.
                                    return QDateTime::currentMSecsSinceEpoch() + *offset;
                                }});
    runTask(client->start());
    return client;
}

// The "name" of each row in the order the server sent them, so comparing the result checks the
// sorting as well as the matching. A value that is not an array gives an empty list, and a row
// without a name gives an empty string.
QStringList names(const QJsonValue &rows)
{
    QStringList out;
    for (const QJsonValue &row : rows.toArray())
        out << row.toObject().value("name").toString();
    return out;
}

// An admin of a fresh school, signed in through the client.
class BackendRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        user = zumbel::test::signUpUser("rest");
        school = zumbel::test::createSchool();
        zumbel::test::grantRole(user, school, "admin");
        client = connect(stores);
        runTask(client->auth().signInWithPassword(user.email, user.password));
    }

    // Inserts a class into the fixture's school and answers the row as the server stored it, which
    // is where a test gets the generated id. runTask throws when the insert is refused, so callers
    // need no check of their own.
    QJsonObject addClass(const QString &name, int capacity)
    {
        return runTask(client->from("classes")
                           .insert(QJsonObject{{"school_id", school}, {"name", name}, {"capacity", capacity}})
                           .select("id, name, capacity")
                           .single()
                           .execute())
            .toObject();
    }

    Stores stores;
    zumbel::test::TestUser user;
    QString school;
    std::unique_ptr<BackendClient> client;
};

} // namespace

TEST_F(BackendRest, WritesAndReadsRowsThroughTheBuilder)
{
    const QJsonObject ants = addClass("Ants", 10);
    EXPECT_EQ(ants.value("capacity"), 10);
    addClass("Bees", 12);
    addClass("Cats", 14);

    // A new builder for each call, so the filters of one expectation do not leak into the next.
    // The school filter keeps out classes that other tests left in the same database.
    auto query = [&] { return client->from("classes").select("name").eq("school_id", school); };
    // With no options, order() sorts descending; ascending has to be asked for, as in the next
    // query.
    EXPECT_EQ(names(runTask(query().order("name").execute())), QStringList({"Cats", "Bees", "Ants"}));
    // The limit applies after the sort: of Ants, Bees and Cats the first two remain.
    EXPECT_EQ(names(runTask(query().order("name", {.ascending = true}).limit(2).execute())),
              QStringList({"Ants", "Bees"}));
    // The capacities are 10, 12 and 14. The lower bound takes in 12 and the upper bound leaves out
    // 14, so Bees alone remains.
    EXPECT_EQ(names(runTask(query().gte("capacity", 12).lt("capacity", 14).execute())), QStringList({"Bees"}));
    EXPECT_EQ(names(runTask(query().in("name", QStringList{"Ants", "Cats"}).order("name").execute())),
              QStringList({"Cats", "Ants"}));
    // Ants matches by name and Cats by 14 > 13; Bees, with 12, matches neither side. The or-group
    // is still combined with the school filter by "and".
    EXPECT_EQ(names(runTask(
                  query().or_({Condition::eq("name", "Ants"), Condition::gt("capacity", 13)}).order("name").execute())),
              QStringList({"Cats", "Ants"}));
    // A null QJsonValue stands for SQL null here, so this asks for "capacity is not null". All
    // three classes have a capacity, which leaves neq to drop Ants.
    EXPECT_EQ(names(runTask(query().neq("name", "Ants").not_("capacity", "is", QJsonValue()).order("name").execute())),
              QStringList({"Cats", "Bees"}));

    // single / maybeSingle
    const QJsonValue one = runTask(query().eq("name", "Bees").single().execute());
    EXPECT_EQ(one.toObject().value("name"), "Bees");
    // No match is an ordinary answer for maybeSingle() and comes back as null, where single()
    // below throws for the same filter.
    EXPECT_TRUE(runTask(query().eq("name", "Nope").maybeSingle().execute()).isNull());
    try {
        runTask(query().eq("name", "Nope").single().execute());
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 406);
        EXPECT_EQ(error.code(), "PGRST116");
    }
    // maybeSingle() allows for no row, not for several: the school has three classes, so this is
    // an error too.
    EXPECT_THROW(runTask(query().maybeSingle().execute()), BackendError);

    // update returning, delete, update of nothing with a single return
    const QJsonValue updated = runTask(client->from("classes")
                                           .update(QJsonObject{{"capacity", 20}})
                                           .eq("id", ants.value("id"))
                                           .select("capacity")
                                           .single()
                                           .execute());
    EXPECT_EQ(updated.toObject().value("capacity"), 20);
    // An update that matches nothing cannot return its one row.
    EXPECT_THROW(runTask(client->from("classes")
                             .update(QJsonObject{{"capacity", 1}})
                             .eq("id", "00000000-0000-4000-8000-000000000000")
                             .select("id")
                             .single()
                             .execute()),
                 BackendError);
}

TEST_F(BackendRest, DeleteRemovesTheFilteredRows)
{
    auto addEvent = [&](const QString &title) {
        runTask(
            client->from("calendar_events")
                .insert(QJsonObject{
                    {"school_id", school}, {"title", title}, {"start_date", "2024-05-02"}, {"end_date", "2024-05-02"}})
                .execute());
    };
    addEvent("Fair");
    addEvent("Picnic");
    // Both filters have to match for a row to go: Picnic shares the school but not the title, and
    // stays.
    runTask(client->from("calendar_events").remove().eq("school_id", school).eq("title", "Fair").execute());
    const QJsonValue rows = runTask(client->from("calendar_events").select("title").eq("school_id", school).execute());
    ASSERT_EQ(rows.toArray().size(), 1);
    EXPECT_EQ(rows.toArray().first().toObject().value("title"), "Picnic");
}

TEST_F(BackendRest, MergeUpsertChangesOnlyTheColumnsSent)
{
    // The class is new and has no config row yet, so the first upsert below inserts and the second
    // runs into that row.
    const QString classId = addClass("Owls", 8).value("id").toString();
    // Takes the row by value to add the two ids to its own copy. The "class_id" argument names the
    // column whose conflict turns the insert into an update.
    auto upsert = [&](QJsonObject row) {
        row.insert("class_id", classId);
        row.insert("school_id", school);
        return runTask(client->from("class_daily_log_config").upsert(row, "class_id").select("*").single().execute())
            .toObject();
    };
    const QJsonObject first = upsert({{"track_sleep", true}});
    const QJsonObject second = upsert({{"track_milk", true}});
    // The same id shows that the existing row was changed, not replaced by a new one. track_sleep
    // must then still be true although the second call did not send it.
    EXPECT_EQ(second.value("id"), first.value("id"));
    EXPECT_EQ(second.value("track_sleep"), true);
    EXPECT_EQ(second.value("track_milk"), true);
    const QJsonValue rows = runTask(
        client->from("class_daily_log_config").select("id").eq("class_id", classId).execute());
    EXPECT_EQ(rows.toArray().size(), 1);
}

TEST_F(BackendRest, HostileFilterValuesMatchOnlyThemselves)
{
    // Each value holds something with a meaning in a URL or in the filter syntax: separators,
    // quotes, a backslash, percent, plus and hash signs, the word null, or a whole extra
    // condition.
    const QStringList hostile = {"a&name=neq.x", "x,y)", "it's \"quoted\"", "back\\slash",
                                 "50% + #frag",  "null", "(in,list)",       "Ants,name.neq.x"};
    for (const QString &name : hostile)
        addClass(name, 1);
    // The decoy for "Ants,name.neq.x": if its comma were read as a separator, the list filter
    // would match this class as well.
    addClass("Ants", 1);
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        auto query = [&] { return client->from("classes").select("name").eq("school_id", school); };
        EXPECT_EQ(names(runTask(query().eq("name", name).execute())), QStringList({name}));
        EXPECT_EQ(names(runTask(query().in("name", QStringList{name}).execute())), QStringList({name}));
        // Every class here has capacity 1, so the null test matches no row. Any extra name in the
        // answer must come from the hostile value breaking out of its own condition.
        EXPECT_EQ(names(runTask(
                      query().or_({Condition::eq("name", name), Condition::is("capacity", QJsonValue())}).execute())),
                  QStringList({name}));
    }
}

TEST_F(BackendRest, RemoteProcedureAnswersItsValue)
{
    const QJsonValue code = runTask(client->rpc("generate_invite_code"));
    EXPECT_TRUE(code.isString());
    EXPECT_FALSE(code.toString().isEmpty());
    // A function that does not exist is a lasting failure, so isTransient() must not class the 404
    // as one worth another try.
    try {
        runTask(client->rpc("no_such_function"));
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_FALSE(isTransient(error));
    }
}

TEST(BackendAuth, SignUpSignInAndWrongPassword)
{
    Stores stores;
    auto client = connect(stores);
    const QString email = zumbel::test::uniqueName("signup") + "@example.com";
    const AuthResponse created = runTask(client->auth().signUp(email, "password-1", {{"full_name", "Dee Ray"}}));
    ASSERT_TRUE(created.user && created.session);
    EXPECT_EQ(created.user->userMetadata.value("full_name"), "Dee Ray");
    EXPECT_EQ(client->auth().user()->email, email);

    // The address again: a user with another id and no session.
    auto other = connect(Stores{});
    // Signing up with a taken address raises no error. The answer has a user but no session, so a
    // caller has to look at the session to know whether anyone is signed in.
    const AuthResponse again = runTask(other->auth().signUp(email, "password-2", {}));
    ASSERT_TRUE(again.user);
    EXPECT_NE(again.user->id, created.user->id);
    EXPECT_FALSE(again.session);
    EXPECT_FALSE(other->auth().session());

    try {
        runTask(other->auth().signInWithPassword(email, "wrong-password"));
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 400);
        EXPECT_FALSE(isTransient(error));
    }
    // The first password still works and leads to the first user, so the repeated sign-up changed
    // nothing on the existing account.
    const AuthResponse signedIn = runTask(other->auth().signInWithPassword(email, "password-1"));
    EXPECT_EQ(signedIn.user->id, created.user->id);
}

TEST(BackendAuth, RefreshRotatesAndAStaleTokenIsRefused)
{
    const zumbel::test::TestUser user = zumbel::test::signUpUser("rotate");
    Stores stores;
    auto client = connect(stores);
    runTask(client->auth().signInWithPassword(user.email, user.password));
    const QString firstRefresh = client->auth().session()->refreshToken;

    // A copy of the stored session, taken before the rotation.
    Stores staleStores;
    // The entries are copied one by one because copying the Stores itself would share the
    // pointers, and the refresh below would then update the "stale" copy too.
    for (auto it = stores.prefs->values().begin(); it != stores.prefs->values().end(); ++it)
        staleStores.prefs->setValue(it.key(), it.value());
    for (auto it = stores.secrets->values().begin(); it != stores.secrets->values().end(); ++it)
        runTask(staleStores.secrets->write(it.key(), it.value()));

    runTask(client->auth().refreshSession());
    EXPECT_NE(client->auth().session()->refreshToken, firstRefresh);

    auto stale = connect(staleStores);
    // Makes sure the second client really starts from the old token; otherwise the refusal below
    // would prove nothing.
    ASSERT_EQ(stale->auth().session()->refreshToken, firstRefresh);
    QList<AuthChangeEvent> events;
    QObject context;
    stale->auth().onAuthStateChange(&context, [&](const AuthState &s) { events << s.event; });
    try {
        runTask(stale->auth().refreshSession());
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_FALSE(isTransient(error));
    }
    // A refusal that is not transient ends the local session: the client signs itself out, reports
    // it, and clears what it had stored.
    EXPECT_FALSE(stale->auth().session());
    EXPECT_EQ(events, QList({AuthChangeEvent::InitialSession, AuthChangeEvent::SignedOut}));
    EXPECT_TRUE(staleStores.prefs->values().isEmpty());
}

TEST(BackendAuth, ExpiredSessionIsRefreshedBeforeTheRequest)
{
    const zumbel::test::TestUser user = zumbel::test::signUpUser("expiry");
    Stores stores;
    auto client = connect(stores);
    runTask(client->auth().signInWithPassword(user.email, user.password));
    QList<AuthChangeEvent> events;
    QObject context;
    // A listener that registers late is first told the latest state, which is why SignedIn is
    // expected below although the sign-in is already over.
    client->auth().onAuthStateChange(&context, [&](const AuthState &s) { events << s.event; });
    const QString before = client->auth().session()->refreshToken;

    *stores.clockOffsetMs = 2 * 3600'000; // the client now sees its session as expired
    // An ordinary query, with no explicit refresh. The two-hour shift moves the client's clock
    // alone, so it is the client that decides to refresh before it sends the request.
    runTask(client->from("classes").select("id").limit(1).execute());
    EXPECT_NE(client->auth().session()->refreshToken, before);
    EXPECT_EQ(events, QList({AuthChangeEvent::SignedIn, AuthChangeEvent::TokenRefreshed}));
}

TEST(BackendAuth, SignOutEndsTheSessionAtTheService)
{
    const zumbel::test::TestUser user = zumbel::test::signUpUser("signout");
    Stores stores;
    auto client = connect(stores);
    runTask(client->auth().signInWithPassword(user.email, user.password));
    // Taken before signing out, since the session is gone from the client afterwards.
    const QString refresh = client->auth().session()->refreshToken;
    runTask(client->auth().signOut());
    EXPECT_FALSE(client->auth().session());
    EXPECT_TRUE(stores.prefs->values().isEmpty());
    EXPECT_TRUE(stores.secrets->values().isEmpty());

    // Sent directly, past the client, because an empty client store would not show that the
    // service itself has stopped accepting the refresh token.
    const zumbel::test::HttpReply reply = zumbel::test::request(
        "POST", "/auth/v1/token?grant_type=refresh_token",
        QJsonDocument(QJsonObject{{"refresh_token", refresh}}).toJson(), {{"Content-Type", "application/json"}});
    EXPECT_EQ(reply.status, 400);
}

TEST(BackendAuth, UpdatePasswordThenSignInWithIt)
{
    const zumbel::test::TestUser user = zumbel::test::signUpUser("password");
    Stores stores;
    auto client = connect(stores);
    runTask(client->auth().signInWithPassword(user.email, user.password));
    // The new password ends in a space, and the sign-in at the end of the test repeats it exactly.
    runTask(client->auth().updatePassword("a brand new one "));
    EXPECT_EQ(client->auth().latestState()->event, AuthChangeEvent::UserUpdated);
    // A client with stores of its own has to ask the service, so the refusal of the old password
    // cannot come from state the first client kept.
    auto other = connect(Stores{});
    EXPECT_THROW(runTask(other->auth().signInWithPassword(user.email, user.password)), BackendError);
    runTask(other->auth().signInWithPassword(user.email, "a brand new one "));
}

TEST(BackendAuth, SessionPersistsAcrossARestartWithSecretsOutOfThePreferences)
{
    const zumbel::test::TestUser user = zumbel::test::signUpUser("persist");
    Stores stores;
    QString access;
    {
        // Lives in this block alone: the first client is destroyed before the second is built, so
        // the session can reach the second one through the stores and no other way.
        auto client = connect(stores);
        runTask(client->auth().signInWithPassword(user.email, user.password));
        access = client->auth().session()->accessToken;
    }
    // Neither the access token nor a refresh_token field may turn up in any preference value;
    // those belong in the secret store.
    for (const QString &value : stores.prefs->values()) {
        EXPECT_FALSE(value.contains(access));
        EXPECT_FALSE(value.contains("refresh_token"));
    }
    auto client = connect(stores);
    ASSERT_TRUE(client->auth().session());
    EXPECT_EQ(client->auth().user()->id, user.id);
    const QJsonValue me = runTask(client->from("user_profiles").select("id").eq("id", user.id).maybeSingle().execute());
    (void)me; // reachable with the restored token: no error
    // Passes by not throwing; the call gives no value to check.
    runTask(client->auth().resetPasswordForEmail(user.email));
}
