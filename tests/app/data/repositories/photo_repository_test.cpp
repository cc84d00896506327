// The photo repository: the request frame of the "photos" function (against a
// recording stand-in for it) and the whole road against the backend stand-in.
#include "app/features/photos/photo_providers.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// Answers every HTTP request with one canned reply and records what came.
class RecordingFunction : public QObject {
public:
    // Header names are lowered on insert, so a test looks up "content-type" however the sender
    // spelled it. A repeated header keeps its last value, because QHash::insert replaces the
    // earlier one.
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    // Status and reply are read when an answer is written, not when the server starts, so a test
    // changes them between calls and the next request gets the new ones.
    int status = 200;
    QByteArray reply;
    // Grows until the test empties it. The cases clear it before their call, so a size of 1 proves
    // that the call sent exactly one request.
    QList<Request> requests;

    // Listening without a port number lets the system choose a free one, so url() has its final
    // value only after this has run. The loop drains the queue, since several sockets may be
    // waiting by the time the signal is handled.
    RecordingFunction()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

private:
    // Handles one request per connection. Data may arrive in pieces, so each readyRead adds to the
    // buffer and parses again from its start, returning until the whole request is there. The
    // buffer is held by a shared pointer because the lambda outlives this call.
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            // Splitting at the line feed leaves a carriage return at the end of each line but the
            // last. Header values lose it through trimmed(), and the path is the second word of
            // the first line, so it is not touched by it.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            request.path = lines.value(0).split(' ').value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A request without Content-Length reads as length 0 and is complete at the blank
            // line.
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // The 4 is the size of the blank-line mark itself. With the mark at 120 and a length
            // of 30, the handler waits until 154 bytes have come.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            // Recorded before the answer is written, so a caller that has its reply finds the
            // request already in the list.
            requests.append(request);
            // The reply closes the connection, so the next call has to open a new one. That
            // matters because the buffer is not emptied after a request: a second one on the same
            // socket would be read as the first again.
            socket->write("HTTP/1.1 " + QByteArray::number(status) +
                          " X\r\nContent-Type: application/json\r\n"
                          "Connection: close\r\nContent-Length: " +
                          QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
            // Closes only after the pending bytes have been written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
};

// The keys of a JSON object text in the order they are written.
QStringList keyOrder(const QByteArray &body)
{
    // QJsonObject keeps its keys sorted, so the written order has to come from the raw text, by
    // the position of each quoted key with its colon. In {"b":1,"a":2} the positions are 1 and 7,
    // which gives b, a. This relies on compact JSON, with no space before the colon, and on the
    // first match being the top-level key.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QList<std::pair<qsizetype, QString>> found;
    for (const QString &key : object.keys())
        found.append({body.indexOf("\"" + key.toUtf8() + "\":"), key});
    std::sort(found.begin(), found.end());
    QStringList keys;
    for (const auto &[at, key] : found)
        keys << key;
    return keys;
}

// A real picture, unlike the plain text in the frame test, because the full round trip decodes
// what the link returns.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is closed when the QFile goes out of scope, so the bytes are flushed before the caller
// uses the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// GET without any header, as an image view fetches a link.
std::pair<int, QByteArray> fetch(const QString &url)
{
    // Created on the first call and kept for the whole run, so no destructor of it runs during
    // exit, after the application object may be gone.
    static QNetworkAccessManager *const manager = new QNetworkAccessManager;
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url)));
    waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(20));
    // Without an HTTP answer the attribute is invalid and the status becomes 0, which fails the
    // caller's comparison with 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return {status, body};
}

// Keeps order and duplicates, so comparing with a list of one id also proves that the photo is not
// listed twice.
QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids << row.value("id").toString();
    return ids;
}

} // namespace

// Runs one upload call per case and checks both directions: the frame that was sent, and how
// status and body become an answer. Among these cases a photo id comes back only from a 200 with
// success true and a photo_id that is text.
TEST(PhotoRepository, UploadFrameExtensionsAndAnswers)
{
    RecordingFunction function;
    AppTestScope::Options options;
    // The address must be set before the scope is built. The server is declared first, so it is
    // destroyed last and outlives the scope that talks to it.
    options.url = function.url();
    AppTestScope scope(options);
    auto repo = scope.container().read(photoRepositoryProvider);
    QTemporaryDir dir;
    const QByteArray bytes("not really an image");
    const QString noDot = QStringLiteral("/SNAPSHOT");
    const bool dirHasNoDot = !dir.path().contains(u'.');

    struct Case {
        const char *what;
        QString file;
        int status;
        QByteArray reply;
        std::optional<QString> answer;
        QString ext;
        QString contentType;
        QString logged; // after "Photo upload response "
    };
    const QByteArray ok = R"({"success":true,"photo_id":"p-1"})";
    // 301 bytes, to show that the log line is cut: its expected text holds the first 200, which
    // are the E and 199 times x.
    const QByteArray longBody = "E" + QByteArray(300, 'x');
    std::vector<Case> cases{
        {"capital PNG", writeFile(dir, "shot.PNG", bytes), 200, ok, QStringLiteral("p-1"), "png", "image/png",
         QStringLiteral("200: ") + ok},
        {"jpeg refused with success false", writeFile(dir, "photo.jpeg", bytes), 200, R"({"success":false})",
         std::nullopt, "jpeg", "image/jpeg", QStringLiteral(R"(200: {"success":false})")},
        {"status 500 with a long body", writeFile(dir, "x.jpg", bytes), 500, longBody, std::nullopt, "jpg",
         "image/jpeg", QStringLiteral("500: ") + QString::fromLatin1(longBody.left(200))},
        {"success without a photo id", writeFile(dir, "y.png", bytes), 200, R"({"success":true,"photo_id":null})",
         std::nullopt, "png", "image/png", QStringLiteral(R"(200: {"success":true,"photo_id":null})")},
    };
    // With no dot in the path, the expected extension is the whole path in lower case and the
    // content type falls back to image/jpeg. A dot in the temporary folder's own path would change
    // that extension, so the case is added only when there is none.
    if (dirHasNoDot)
        cases.push_back({"a path without a dot", writeFile(dir, "SNAPSHOT", bytes), 200, ok, QStringLiteral("p-1"),
                         (dir.path() + noDot).toLower(), "image/jpeg", QStringLiteral("200: ") + ok});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        function.status = c.status;
        function.reply = c.reply;
        function.requests.clear();
        // A new capture per case, so the lines compared below belong to this one upload.
        LogCapture log;
        const auto answer = runTask(repo->uploadPhoto(c.file, true, QStringLiteral("school-1"), std::nullopt,
                                                      {QStringLiteral("c-1"), QStringLiteral("c-2")}));
        EXPECT_EQ(answer, c.answer);
        // Stops the test here, because the next line takes the first element.
        ASSERT_EQ(function.requests.size(), 1);
        const RecordingFunction::Request &request = function.requests[0];
        EXPECT_EQ(request.path, "/functions/v1/photos");
        // With nobody signed in, the bearer token is the publishable key, the same value as in
        // apikey. The user's own token has a separate field in the body, which is empty here.
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + backend().publishableKey.toUtf8());
        EXPECT_EQ(request.headers.value("apikey"), backend().publishableKey.toUtf8());
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(keyOrder(request.body),
                  (QStringList{"action", "user_token", "file_base64", "file_ext", "content_type", "school_id",
                               "class_id", "caption", "child_ids", "is_class_photo"}));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body["action"], "upload");
        EXPECT_EQ(body["user_token"], "") << "nobody signed in";
        // The bytes arrive unchanged although they are no image, so the extension and content type
        // checked next come from the file name and not from the contents.
        EXPECT_EQ(QByteArray::fromBase64(body["file_base64"].toString().toLatin1()), bytes);
        EXPECT_EQ(body["file_ext"], c.ext);
        EXPECT_EQ(body["content_type"], c.contentType);
        EXPECT_EQ(body["school_id"], "school-1");
        // A missing key would read as undefined, for which isNull() is false, so these two lines
        // demand an explicit null.
        EXPECT_TRUE(body["class_id"].isNull());
        EXPECT_TRUE(body["caption"].isNull());
        EXPECT_EQ(body["child_ids"], QJsonArray({"c-1", "c-2"}));
        EXPECT_EQ(body["is_class_photo"], true);
        // Compares the whole list, so a second line would fail as well.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Photo upload response ") + c.logged});
    }

    // An unreadable file sends nothing.
    function.requests.clear();
    LogCapture log;
    EXPECT_FALSE(runTask(repo->uploadPhoto(dir.filePath("missing.png"), false, QStringLiteral("s"))).has_value());
    EXPECT_TRUE(function.requests.isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("Photo upload error: "));
}

// Separates a quiet "no link" from a broken answer. A null url and a 404 give no value and no log
// line, while a body that is not JSON, or a url that is a number, gives no value and one error
// line.
TEST(PhotoRepository, SignedLinkFrameAndAnswers)
{
    RecordingFunction function;
    AppTestScope::Options options;
    options.url = function.url();
    AppTestScope scope(options);
    auto repo = scope.container().read(photoRepositoryProvider);

    struct Case {
        const char *what;
        int status;
        QByteArray reply;
        std::optional<QString> answer;
        QString logged; // prefix of the one log line, or empty for none
    };
    const Case cases[] = {
        {"a link", 200, R"({"url":"http://files.test/a.jpg"})", QStringLiteral("http://files.test/a.jpg"), {}},
        {"no link", 200, R"({"url":null})", std::nullopt, {}},
        {"not found", 404, R"({"error":"Photo not found"})", std::nullopt, {}},
        {"not JSON", 200, "<html>", std::nullopt, QStringLiteral("Signed URL error: ")},
        {"a link that is not text", 200, R"({"url":5})", std::nullopt, QStringLiteral("Signed URL error: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        function.status = c.status;
        function.reply = c.reply;
        function.requests.clear();
        LogCapture log;
        EXPECT_EQ(runTask(repo->getSignedUrl(QStringLiteral("photos/s/k.jpg"))), c.answer);
        ASSERT_EQ(function.requests.size(), 1);
        EXPECT_EQ(keyOrder(function.requests[0].body), (QStringList{"action", "key", "user_token"}));
        EXPECT_EQ(QJsonDocument::fromJson(function.requests[0].body).object()["key"], "photos/s/k.jpg");
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty());
        } else {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().at(0).startsWith(c.logged)) << log.lines().at(0).toStdString();
        }
    }
}

// Ann and Ben share a class, Cleo is in another and a third class stays empty, so the class lists
// can be checked for duplicates, for mixing of classes and for an empty result.
TEST(PhotoRepository, UploadTagsListsSignedLinkAndDelete)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    const QString ann = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ann"), "2020-01-01");
    const QString ben = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Ben"), "2020-01-01");
    const QString otherClass = createClass(school.schoolId);
    const QString cleo = addChild(school.schoolId, otherClass, std::nullopt, QStringLiteral("Cleo"), "2020-01-01");
    const QString emptyClass = createClass(school.schoolId);
    AppTestScope scope;
    signIn(scope, school.staff);
    auto repo = scope.container().read(photoRepositoryProvider);
    const QByteArray png = pngBytes();

    const auto tagged = runTask(repo->uploadPhotoBytes(png, QStringLiteral("Painting"), {ann, ben}, school.classId,
                                                       QStringLiteral("png"), true, school.schoolId));
    ASSERT_TRUE(tagged.has_value());
    QTemporaryDir dir;
    // This photo is uploaded without a class id and tagged with Cleo only, so its place in the
    // list of her class below has to come from the tag.
    const auto fromFile = runTask(
        repo->uploadPhoto(writeFile(dir, "garden.PNG", png), false, school.schoolId, std::nullopt, {cleo}));
    ASSERT_TRUE(fromFile.has_value());

    const QList<QJsonObject> recent = runTask(repo->getRecentPhotos(school.schoolId));
    ASSERT_EQ(recent.size(), 2);
    QJsonObject taggedRow;
    // Looks the row up by id instead of trusting the order of the list. Without a match the row
    // stays empty and the caption check fails.
    for (const QJsonObject &row : recent)
        if (row.value("id").toString() == *tagged)
            taggedRow = row;
    EXPECT_EQ(taggedRow.value("caption"), "Painting");
    EXPECT_EQ(taggedRow.value("photo_child_tags").toArray().size(), 2);
    EXPECT_EQ(idsOf(runTask(repo->getRecentPhotosForClass(school.classId))), QStringList{*tagged})
        << "a photo with two children of the class is listed once";
    EXPECT_EQ(idsOf(runTask(repo->getRecentPhotosForClass(otherClass))), QStringList{*fromFile});
    EXPECT_TRUE(runTask(repo->getRecentPhotosForClass(emptyClass)).isEmpty());

    // The storage key comes from the listed row, and fetch sends no token, so the link has to work
    // by itself.
    const auto link = runTask(repo->getSignedUrl(taggedRow.value("r2_key").toString()));
    ASSERT_TRUE(link.has_value());
    const auto [status, body] = fetch(*link);
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(QImage::fromData(body).isNull());
    EXPECT_FALSE(runTask(repo->getSignedUrl(QStringLiteral("photos/none/missing.jpg"))).has_value());

    // Deleting must take the tags along too, which is why the tag table is read directly on the
    // backend afterwards.
    runTask(repo->deletePhoto(*tagged));
    EXPECT_EQ(idsOf(runTask(repo->getRecentPhotos(school.schoolId))), QStringList{*fromFile});
    EXPECT_TRUE(serviceSelect(QStringLiteral("photo_child_tags?photo_id=eq.") + *tagged).isEmpty());

    // Offline: empty lists and no upload, each with its line.
    auto offline = offlineScope(scope);
    auto offlineRepo = offline->container().read(photoRepositoryProvider);
    LogCapture log;
    EXPECT_TRUE(runTask(offlineRepo->getRecentPhotos(school.schoolId)).isEmpty());
    EXPECT_TRUE(runTask(offlineRepo->getRecentPhotosForClass(school.classId)).isEmpty());
    EXPECT_FALSE(runTask(offlineRepo->uploadPhotoBytes(png, std::nullopt, {}, std::nullopt, QStringLiteral("png"),
                                                       false, school.schoolId))
                     .has_value());
    const QStringList prefixes{"[Photos] getRecentPhotos offline: ", "[Photos] getRecentPhotosForClass offline: ",
                               "Photo upload bytes error: "};
    // The prefixes stand in the order of the three calls above. The size is asserted first because
    // the loop indexes both lists.
    ASSERT_EQ(log.lines().size(), prefixes.size()) << log.lines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(log.lines().at(i).startsWith(prefixes[i])) << log.lines().at(i).toStdString();
}
