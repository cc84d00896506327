// The avatar against a fake photos function: resolving references, the
// upload flow with its messages and log lines, and the mended edge cases.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_avatar.h"
#include "tests/support/log_capture.h"
#include "tests/support/manual_pauses.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace zumbel;
using namespace zumbel::platform::backend;
using test::LogCapture;
using test::runTask;
using test::waitAtMost;
using test::waitUntil;

namespace {

// A transport that keeps every request and answers through a function the test supplies. Replies
// arrive later through the event loop, so a test can look at the avatar while an answer is still
// outstanding.
class FakePhotos : public HttpTransport {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        // The request is stored before the first wait, so a test that sees it here cannot assume
        // that the answer has arrived.
        requests.append(request);
        auto network = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await std::move(network);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Only uploads are held, and key lookups pass straight through. The flag is read again
        // every 5 ms, so clearing it lets a held upload go on.
        while (holdUploads && body.value(QStringLiteral("action")) == QStringLiteral("avatar_upload")) {
            auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
            co_await std::move(wait);
        }
        // The answer function is looked up after the waits, so the one set at that moment is used,
        // even if another was set when the request was sent. With none set, the reply is a 404.
        co_return answer ? answer(body) : HttpResponse{404, {}, "{}"};
    }
    // Parses the bodies in the order they were sent, so an index here matches the same index in
    // requests.
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> out;
        for (const auto &r : requests)
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }
    QList<HttpRequest> requests;
    std::function<HttpResponse(const QJsonObject &)> answer;
    bool holdUploads = false;
};

HttpResponse json(int status, const QByteArray &body)
{
    return HttpResponse{status, {{"Content-Type", "application/json"}}, body};
}

// The backend client is given this one object when the suite starts. Tests therefore change its
// fields and must not replace it.
std::shared_ptr<FakePhotos> &fake()
{
    static auto f = std::make_shared<FakePhotos>();
    return f;
}

// Lets the crop function in useCroppedFile find the current test's path without capturing
// anything. Its value stays from one test to the next until it is set again.
QString &croppedFile()
{
    static QString path;
    return path;
}

class ZumbelAvatarTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the client and its in-memory stores are
    // shared by all the tests here.
    static void SetUpTestSuite()
    {
        BackendOptions options;
        options.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
        options.publishableKey = QStringLiteral("pk_test");
        runTask(BackendClient::initialize(
            options,
            {std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemorySecretStore>(), fake(), nullptr}));
    }

    void SetUp() override
    {
        // The fake outlives each test, so its requests, answer and hold flag are put back to their
        // starting state here.
        fake()->requests.clear();
        fake()->answer = nullptr;
        fake()->holdUploads = false;
        host.resize(600, 500);
        host.show();
        // A real JPEG stands in for the cropped picture.
        croppedPath = dir.filePath(QStringLiteral("cropped.jpg"));
        // The fixture and its temporary directory are new for each test, so the picture has to be
        // written again each time.
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(Qt::green);
        image.save(croppedPath, "JPG", 85);
        // The media functions are static to the avatar class, so a test that replaces them would
        // affect the next one if they were not set again here. The crop answers CROPPED, a name
        // for which no file is written, so tests that carry an upload through call useCroppedFile
        // first.
        ZumbelAvatar::setMedia(
            {[](QWidget *, ZumbelAvatar::Source) -> QCoro::Task<std::optional<QString>> {
                 co_return QStringLiteral("/picked.png");
             },
             [](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("CROPPED"); }});
    }

    ZumbelAvatar *avatar(std::optional<QString> url, bool editable = false, std::function<void()> onUploaded = {})
    {
        // Type and target are given only to an editable avatar. They come back as "user" and "u-1"
        // in the upload body.
        auto *a = new ZumbelAvatar(std::move(url), QStringLiteral("TM"), 44, editable,
                                   editable ? std::optional<QString>(QStringLiteral("user")) : std::nullopt,
                                   editable ? std::optional<QString>(QStringLiteral("u-1")) : std::nullopt,
                                   std::move(onUploaded));
        host.setContent(a);
        return a;
    }

    // Taps the avatar and picks "Choose from Gallery" in the source sheet.
    void tapAndChoose(ZumbelAvatar *a)
    {
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(44, 44));
        // The sheet appears asynchronously, hence the wait. A failed ASSERT leaves only this
        // helper, and the test that called it runs on.
        ASSERT_TRUE(waitUntil([&] { return host.findChild<QPushButton *>(QStringLiteral("avatarSourceGallery")); }));
        EXPECT_NE(host.findChild<QPushButton *>(QStringLiteral("avatarSourceCamera")), nullptr);
        QTest::mouseClick(host.findChild<QPushButton *>(QStringLiteral("avatarSourceGallery")), Qt::LeftButton);
    }

    void useCroppedFile()
    {
        croppedFile() = croppedPath;
        ZumbelAvatar::setMedia(
            {[](QWidget *, ZumbelAvatar::Source) -> QCoro::Task<std::optional<QString>> {
                 co_return QStringLiteral("/picked.png");
             },
             [](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return croppedFile(); }});
    }

    QTemporaryDir dir;
    QString croppedPath;
    platform::ui::WindowHost host;
};

TEST_F(ZumbelAvatarTest, WebAddressIsShownWithoutAnyRequest)
{
    auto *a = avatar(QStringLiteral("https://cdn.example/p.jpg"));
    // The address is there as soon as the avatar is built, with no event loop run in between,
    // because it needs no lookup.
    EXPECT_EQ(a->resolvedUrl(), std::optional<QString>(QStringLiteral("https://cdn.example/p.jpg")));
    EXPECT_TRUE(fake()->requests.isEmpty());
}

TEST_F(ZumbelAvatarTest, KeyIsResolvedWithOneRequestInTheFramesOrder)
{
    fake()->answer = [](const QJsonObject &) { return json(200, R"({"url":"https://signed.example/k.jpg"})"); };
    auto *a = avatar(QStringLiteral("avatars/u-1.jpg"));
    EXPECT_EQ(a->resolvedUrl(), std::nullopt); // initials until the answer
    ASSERT_TRUE(waitUntil([&] { return a->resolvedUrl().has_value(); }));
    EXPECT_EQ(*a->resolvedUrl(), QStringLiteral("https://signed.example/k.jpg"));
    ASSERT_EQ(fake()->requests.size(), 1);
    const HttpRequest &r = fake()->requests.first();
    EXPECT_EQ(r.url, QUrl(QStringLiteral("http://127.0.0.1:9/functions/v1/photos")));
    // With nobody signed in, the publishable key serves both as the apikey header and as the
    // bearer token.
    EXPECT_EQ(r.header("apikey"), std::optional<QByteArray>("pk_test"));
    EXPECT_EQ(r.header("Authorization"), std::optional<QByteArray>("Bearer pk_test"));
    // Nobody signed in: an empty user token.
    EXPECT_EQ(r.body, QByteArray(R"({"action":"avatar_url","key":"avatars/u-1.jpg","user_token":""})"));
}

TEST_F(ZumbelAvatarTest, NullUrlShowsInitialsRefusalKeepsThePictureAndBadBodiesAreLogged)
{
    // A picture must be showing first, or the refusal below would have nothing to keep.
    fake()->answer = [](const QJsonObject &) { return json(200, R"({"url":"https://signed.example/a.jpg"})"); };
    auto *a = avatar(QStringLiteral("k1"));
    ASSERT_TRUE(waitUntil([&] { return a->resolvedUrl().has_value(); }));

    LogCapture log;
    fake()->answer = [](const QJsonObject &) { return json(404, R"({"error":"missing"})"); };
    a->setAvatarUrl(QStringLiteral("k2"));
    ASSERT_TRUE(waitUntil([&] { return fake()->requests.size() == 2; }));
    // Nothing should happen here, so the wait gives an unwanted change 20 ms to show and ends
    // early if one does. The two checks after it decide the result.
    waitAtMost(std::chrono::milliseconds(20), [&] {
        return a->resolvedUrl() != std::optional<QString>(QStringLiteral("https://signed.example/a.jpg")) ||
            !log.lines().isEmpty();
    });
    EXPECT_EQ(a->resolvedUrl(), std::optional<QString>(QStringLiteral("https://signed.example/a.jpg")));
    EXPECT_TRUE(log.lines().isEmpty());

    // An array is valid JSON but not the object that is needed, so it is logged, whereas the 404
    // above was passed over in silence.
    fake()->answer = [](const QJsonObject &) { return json(200, "[1,2]"); };
    a->setAvatarUrl(QStringLiteral("k3"));
    ASSERT_TRUE(waitUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Avatar URL error: ")));

    // A successful answer with a null url clears the picture, unlike the refusal, which left it in
    // place.
    fake()->answer = [](const QJsonObject &) { return json(200, R"({"url":null})"); };
    a->setAvatarUrl(QStringLiteral("k4"));
    ASSERT_TRUE(waitUntil([&] { return !a->resolvedUrl().has_value(); }));
}

TEST_F(ZumbelAvatarTest, AnEmptyReferenceShowsTheInitialsNotThePreviousPicture)
{
    auto *a = avatar(QStringLiteral("https://cdn.example/previous.jpg"));
    ASSERT_TRUE(a->resolvedUrl().has_value());
    // This is an optional that holds a null string, a different input from the nullopt further
    // down. Both must clear the picture.
    a->setAvatarUrl(QString());
    EXPECT_EQ(a->resolvedUrl(), std::nullopt);
    a->setAvatarUrl(QStringLiteral("https://cdn.example/next.jpg"));
    a->setAvatarUrl(std::nullopt);
    EXPECT_EQ(a->resolvedUrl(), std::nullopt);
}

TEST_F(ZumbelAvatarTest, SuccessfulUploadResolvesTheNewKeyThenTellsItsOwnerAndShowsTheBar)
{
    useCroppedFile();
    fake()->answer = [](const QJsonObject &body) {
        if (body.value(QStringLiteral("action")) == QStringLiteral("avatar_upload"))
            return json(200, R"({"success":true,"r2_key":"avatars/new.jpg"})");
        return json(500, "down"); // the resolution fails: the owner is told all the same
    };
    int uploaded = 0;
    // Starts at -1 so that an owner who was never told cannot be mistaken for one told before any
    // request.
    int requestsWhenTold = -1;
    // Must exist before the tap, so that the avatar's pause is held here until the test advances
    // it and no real time has to pass.
    test::ManualPauses pauses;
    auto *a = avatar(std::nullopt, true, [&] {
        ++uploaded;
        requestsWhenTold = int(fake()->requests.size());
    });
    tapAndChoose(a);
    // Once the upload is answered, the new key waits for a pause of 300 ms.
    ASSERT_TRUE(waitUntil([&] { return !pauses.pending().isEmpty(); }));
    ASSERT_EQ(pauses.pending().size(), 1);
    EXPECT_EQ(pauses.pending().front().count(), 300);
    // At 299 of 300 ms nothing may have moved: the upload is still the only request, the owner has
    // not been told and the avatar still counts as uploading. The last millisecond below releases
    // the rest.
    pauses.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(pauses.pending().size(), 1);
    EXPECT_EQ(fake()->requests.size(), 1);
    EXPECT_EQ(uploaded, 0);
    EXPECT_TRUE(a->isUploading());
    pauses.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return uploaded == 1; }));
    EXPECT_EQ(requestsWhenTold, 2); // after the new key's resolution
    const auto bodies = fake()->bodies();
    // The five keys are action, file_base64, type, target_id and user_token.
    EXPECT_EQ(bodies[0].keys().size(), 5);
    EXPECT_TRUE(fake()->requests[0].body.startsWith(R"({"action":"avatar_upload","file_base64":")"));
    // The order is part of the check. Here type comes before target_id, while a QJsonObject sorts
    // its keys and would write them the other way round.
    EXPECT_TRUE(fake()->requests[0].body.endsWith(R"(","type":"user","target_id":"u-1","user_token":""})"));
    QFile file(croppedPath);
    EXPECT_FALSE(file.exists()); // the temporary crop is removed once read
    EXPECT_EQ(bodies[1].value(QStringLiteral("key")).toString(), QStringLiteral("avatars/new.jpg"));
    ASSERT_TRUE(waitUntil([&] { return host.currentMessage() != nullptr; }));
    EXPECT_EQ(host.currentMessage()->text(), QStringLiteral("Profile photo updated"));
    EXPECT_FALSE(a->isUploading());
}

TEST_F(ZumbelAvatarTest, RefusalOrAnswerWithoutSuccessShowsTheFailureBar)
{
    struct Case {
        const char *name;
        HttpResponse response;
        QString logPrefix;
    };
    // Four ways to fail: an error status, a 200 that denies success, a success without a key, and
    // a body that is not JSON. The last one is logged as an error and the others as a failed
    // upload, but the user sees the same bar for all four.
    const Case cases[] = {
        {"refused", json(403, R"({"error":"not allowed"})"),
         QStringLiteral("Avatar upload failed: {\"error\":\"not allowed\"}")},
        {"no success", json(200, R"({"success":false})"), QStringLiteral("Avatar upload failed: {\"success\":false}")},
        {"no key", json(200, R"({"success":true,"r2_key":null})"), QStringLiteral("Avatar upload failed: ")},
        {"not json", json(200, "oops"), QStringLiteral("Avatar upload error: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useCroppedFile();
        // An upload removes the crop file once it has been read, so each row writes a new one.
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(croppedPath, "JPG");
        // The bar of the previous row would satisfy the wait below before this row's upload had
        // finished.
        host.hideMessage();
        LogCapture log;
        const HttpResponse response = c.response;
        fake()->answer = [response](const QJsonObject &) { return response; };
        int uploaded = 0;
        auto *a = avatar(std::nullopt, true, [&] { ++uploaded; });
        tapAndChoose(a);
        ASSERT_TRUE(waitUntil([&] { return host.currentMessage() != nullptr; }));
        EXPECT_EQ(host.currentMessage()->text(), QStringLiteral("Failed to upload photo"));
        EXPECT_EQ(host.currentMessage()->background(), QColor(0xE7, 0x9A, 0x9A));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(c.logPrefix)) << log.lines().first().toStdString();
        EXPECT_EQ(uploaded, 0);
        EXPECT_FALSE(a->isUploading());
    }
}

TEST_F(ZumbelAvatarTest, ASecondTapWhileUploadingStartsNothing)
{
    useCroppedFile();
    // Keeps the first upload open, so the second tap is certain to land while it is running.
    fake()->holdUploads = true;
    fake()->answer = [](const QJsonObject &) { return json(200, R"({"success":true,"r2_key":"k"})"); };
    auto *a = avatar(std::nullopt, true);
    tapAndChoose(a);
    ASSERT_TRUE(waitUntil([&] { return a->isUploading(); }));
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(44, 44));
    waitAtMost(std::chrono::milliseconds(20), [&] { return host.modalCount() != 0; });
    EXPECT_EQ(host.modalCount(), 0); // no second source sheet
    // Releases the upload so that it can finish while the avatar and the host still exist.
    fake()->holdUploads = false;
    ASSERT_TRUE(waitUntil([&] { return !a->isUploading(); }));
    // Counts by action, because looking up the new key may add a request of its own.
    int uploads = 0;
    for (const auto &b : fake()->bodies())
        uploads += b.value(QStringLiteral("action")) == QStringLiteral("avatar_upload");
    EXPECT_EQ(uploads, 1);
}

TEST_F(ZumbelAvatarTest, TapsDoNothingWithoutTypeAndTargetOrWhenNotEditable)
{
    auto *plain = avatar(std::nullopt, false);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(44, 44));
    // Editable, but built without a type and target, so an upload would have nothing to belong to.
    auto *noTarget = new ZumbelAvatar(std::nullopt, QStringLiteral("AB"), 36, true);
    host.setContent(noTarget);
    QTest::mouseClick(noTarget, Qt::LeftButton, {}, QPoint(36, 36));
    waitAtMost(std::chrono::milliseconds(20), [&] { return host.modalCount() != 0; });
    EXPECT_EQ(host.modalCount(), 0);
    EXPECT_NE(noTarget->findChild<QWidget *>(QStringLiteral("avatarBadge")), nullptr); // badge drawn all the same
    EXPECT_TRUE(fake()->requests.isEmpty());
}

TEST_F(ZumbelAvatarTest, DismissingTheSourceSheetOrCancellingTheCropUploadsNothing)
{
    auto *a = avatar(std::nullopt, true);
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(44, 44));
    ASSERT_TRUE(waitUntil([&] { return host.modalCount() == 1; }));
    host.topModal()->dismiss();
    // The dismissed sheet has to be gone before the next tap, or its gallery button could be found
    // in place of the new one.
    waitAtMost(std::chrono::milliseconds(20), [&] { return host.modalCount() == 0; });
    // A crop that answers nothing is a cancelled one. The picker still returns a path, so the flow
    // gets as far as the crop before it stops.
    ZumbelAvatar::setMedia({[](QWidget *, ZumbelAvatar::Source) -> QCoro::Task<std::optional<QString>> {
                                co_return QStringLiteral("/picked.png");
                            },
                            [](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
    tapAndChoose(a);
    // Watches for 20 ms for an upload that must not start, and ends early if one does.
    waitAtMost(std::chrono::milliseconds(20), [&] { return a->isUploading() || !fake()->requests.isEmpty(); });
    EXPECT_FALSE(a->isUploading());
    EXPECT_TRUE(fake()->requests.isEmpty());
    EXPECT_EQ(host.currentMessage(), nullptr);
}

} // namespace
