// Edge functions through the client, and the direct "photos" call frame.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "tests/platform/backend/fake_auth_service.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using zumbel::platform::core::BackendError;
using zumbel::test::FakeAuthService;
using zumbel::test::FakeTransport;
using zumbel::test::jsonAnswer;
using zumbel::test::runTask;

namespace {

const QString kKey = QStringLiteral("sb_publishable_abc");
constexpr qint64 kStart = 1'700'000'000'000;

// The client is a member here and is started in the constructor, so each test begins with a
// running client and nobody signed in.
class FunctionsTest : public ::testing::Test {
protected:
    FunctionsTest()
        : now(std::make_shared<qint64>(kStart)), service(now),
          client(BackendOptions{QUrl(QStringLiteral("https://myproj.example.co")), kKey},
                 {std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemorySecretStore>(), transport,
                  [n = now] { return *n; }})
    {
        // Function paths get whatever functionAnswer holds at that moment, so a test sets it
        // before the call; all else, sign-in and refresh included, goes to the auth service.
        // Installed before start(), since the transport counts as offline without a handler.
        transport->handler = [this](const HttpRequest &r) {
            if (r.url.path().startsWith("/functions/"))
                return functionAnswer;
            return service.handle(r);
        };
        runTask(client.start());
    }

    void signIn() { runTask(client.auth().signInWithPassword("ann@example.com", service.password)); }

    // The order of these members matters: the service copies the clock, and the client takes clock
    // and transport, so the client has to stay last.
    std::shared_ptr<qint64> now;
    FakeAuthService service;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    HttpResponse functionAnswer = jsonAnswer(200, QJsonObject{});
    BackendClient client;
};

} // namespace

TEST_F(FunctionsTest, InvokeCarriesTheUserCredentials)
{
    signIn();
    runTask(client.invoke("delete-account"));
    // A copy, not a reference, because the second call below adds to the recorded list.
    HttpRequest sent = transport->requests.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url.toString(), "https://myproj.example.co/functions/v1/delete-account");
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.header("apikey"), kKey.toUtf8());
    // Called without an argument, the function gets no body and therefore no Content-Type either.
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_FALSE(sent.hasHeader("Content-Type"));

    functionAnswer = jsonAnswer(200, QJsonObject{{"sent", true}});
    const QJsonValue answer = runTask(client.invoke("send-staff-invite", QJsonObject{{"to_email", "x@example.com"}}));
    EXPECT_EQ(answer, QJsonObject({{"sent", true}}));
    sent = transport->requests.last();
    EXPECT_EQ(sent.body, R"({"to_email":"x@example.com"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
}

TEST_F(FunctionsTest, InvokeFailsOutsideTwoHundreds)
{
    signIn();
    functionAnswer = jsonAnswer(500, QJsonObject{{"error", "Could not delete user"}});
    try {
        runTask(client.invoke("delete-account"));
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 500);
        // The text of the function's error field becomes the message of the exception.
        EXPECT_EQ(error.message(), "Could not delete user");
    }
    functionAnswer = jsonAnswer(204, QJsonValue::Undefined);
    // A 204 has no body to decode; the call succeeds with a null value.
    EXPECT_TRUE(runTask(client.invoke("delete-account")).isNull());
}

// A page in place of the function's answer (a portal's sign-in page, its
// redirect followed) is no word from the function: the call failed, and
// nothing on the way can make it look done. A function's own text stays its answer.
TEST_F(FunctionsTest, APageInPlaceOfTheAnswerFails)
{
    signIn();
    functionAnswer.status = 200;
    functionAnswer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    functionAnswer.body = "<html><form>Sign in to the Wi-Fi</form></html>";
    try {
        runTask(client.invoke("delete-account"));
        FAIL() << "taken as the function's answer";
    } catch (const BackendError &error) {
        // The error keeps the status 200 it came with, so a caller cannot judge failure by the
        // status; isPage() tells this case apart. The request may still have got through, so the
        // deletion must not be taken as not done.
        EXPECT_EQ(error.status(), 200);
        EXPECT_TRUE(error.code().isEmpty());
        EXPECT_TRUE(error.isPage());
        EXPECT_TRUE(mayHaveReached(std::make_exception_ptr(error)));
    }

    // The status is still 200 from above. Plain text is not JSON, yet it is handed over as a
    // string.
    functionAnswer.headers = {{"Content-Type", "text/plain"}};
    functionAnswer.body = "queued";
    EXPECT_EQ(runTask(client.invoke("send-staff-invite")), QJsonValue("queued"));
}

TEST_F(FunctionsTest, PhotosCallUsesTheKeyAsBearerAndTheTokenInTheBody)
{
    signIn();
    functionAnswer = jsonAnswer(200, QJsonObject{{"url", "http://x/y"}});
    // The null user_token marks where the token goes: it is filled in at that place, while the
    // null class_id is sent as null.
    const PhotosAnswer answer = runTask(client.callPhotos(
        {{"action", "upload"}, {"user_token", QJsonValue()}, {"file_base64", "AAAA"}, {"class_id", QJsonValue()}}));
    const HttpRequest sent = transport->requests.last();
    EXPECT_EQ(sent.url.toString(), "https://myproj.example.co/functions/v1/photos");
    // Exactly these headers: the bearer is the publishable key even with a user signed in, as the
    // user's token travels in the body.
    EXPECT_EQ(sent.headers,
              HttpHeaders({{"Authorization", "Bearer " + kKey.toUtf8()},
                           {"apikey", kKey.toUtf8()},
                           {"Content-Type", "application/json"}}));
    // The fields keep the order in which they were given, where a QJsonObject would have sorted
    // them by name.
    EXPECT_EQ(sent.body, R"({"action":"upload","user_token":"access-1","file_base64":"AAAA","class_id":null})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.object.value("url"), "http://x/y");

    // Without the field it goes last; an expired session is refreshed first.
    *now += 3600'000;
    // The clock now stands exactly at the expiry, kStart + 3600'000, which already calls for a
    // refresh, hence access-2.
    runTask(client.callPhotos({{"action", "url"}, {"key", "k1"}}));
    EXPECT_EQ(transport->requests.last().body, R"({"action":"url","key":"k1","user_token":"access-2"})");
}

// The field is sent as an empty string rather than left out.
TEST_F(FunctionsTest, PhotosCallWithNobodySignedInSendsAnEmptyToken)
{
    runTask(client.callPhotos({{"action", "avatar_url"}, {"key", "avatars/user/u.jpg"}}));
    EXPECT_EQ(transport->requests.last().body, R"({"action":"avatar_url","key":"avatars/user/u.jpg","user_token":""})");
}

// A refusal comes back as a result with its raw body and an empty object, without an exception. At
// 200 the body has to be a JSON object: the array [1] is valid JSON and still fails to decode.
TEST_F(FunctionsTest, PhotosAnswersOtherThan200AreNotParsed)
{
    functionAnswer.status = 403;
    functionAnswer.body = "not json at all";
    const PhotosAnswer refused = runTask(client.callPhotos({{"action", "url"}}));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "not json at all");
    EXPECT_TRUE(refused.object.isEmpty());

    functionAnswer = jsonAnswer(200, QJsonArray{1});
    EXPECT_THROW(runTask(client.callPhotos({{"action", "url"}})), zumbel::platform::core::DecodeError);
}

TEST_F(FunctionsTest, PhotosCallFailsWithTheRefreshErrorAfterExpiry)
{
    signIn();
    *now += 3600'000 + 1;
    // One millisecond past the expiry the old token is of no use, so a failed refresh ends the
    // call.
    service.refreshMode = FakeAuthService::RefreshMode::Offline;
    // Drops the sign-in from the record, so that the count below covers this call alone.
    transport->requests.clear();
    try {
        runTask(client.callPhotos({{"action", "url"}}));
        FAIL() << "no error";
    } catch (const std::exception &error) {
        EXPECT_TRUE(isTransient(error));
    }
    EXPECT_EQ(transport->requests.size(), 1); // the refresh only
}
