// The edge functions: "photos" (uploads, avatars, signed links), "delete-account"
// and "send-staff-invite", each with its refusals, which store nothing.
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/backend_process.h"
#include "tests/support/run_task.h"

#include "backend/server/object_store.h"
#include "backend/server/pg_connection.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel::test;
using zumbel::backend::ObjectStore;
using zumbel::backend::PgParam;

namespace {

// Who is calling is settled by user_token inside the body, so a test changes the user by changing
// the body while the headers stay the same.
HttpReply callPhotos(const QJsonObject &body)
{
    // As the app sends it: the publishable key as bearer, the user in the body.
    return requestAs(backend().publishableKey, "POST", QStringLiteral("/functions/v1/photos"), compact(body));
}

// Takes everything after /rest/v1/, table and filters together, and reads with the service request
// rather than as one of the test's users. An answer that is not a JSON array, such as an error
// object, comes back as an empty array.
QJsonArray rows(const QString &query)
{
    return serviceRequest("GET", "/rest/v1/" + query).json().toArray();
}

QString storageDir()
{
    return QDir(backend().dataDir).filePath(QStringLiteral("storage"));
}

// Counts the files lying directly in the folder, not those in folders below it. A folder that does
// not exist counts as 0, so a school that has stored nothing needs no special case.
int filesUnder(const QString &relative)
{
    QDir dir(QDir(storageDir()).filePath(relative));
    return dir.exists() ? int(dir.entryList(QDir::Files).size()) : 0;
}

// Read from the running backend's own data directory, so that the links a test signs itself are
// signed with a key made from the same secret.
QByteArray jwtSecret()
{
    QFile file(QDir(backend().dataDir).filePath(QStringLiteral("secrets.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("jwt_secret")).toString().toUtf8();
}

// A plain GET of an absolute link, without any header, as an image view does.
HttpReply fetchLink(const QString &url)
{
    // The link has to begin with apiUrl: that many characters are cut off and the rest is sent as
    // the path. Body and headers are empty, so nothing but the token in the link can admit the
    // request.
    return httpCall(backend().apiUrl, "GET", url.mid(backend().apiUrl.size()), {}, {});
}

// A request whose answer is read later, so that several are in flight at once.
class PendingRequest {
public:
    // Writes the whole request by hand and returns without reading anything. Content-Length is the
    // size in bytes of the encoded body, and "Connection: close" is what lets finish() take the
    // end of the connection as the end of the answer.
    PendingRequest(const QByteArray &method, const QString &path, const QString &token, const QByteArray &body = {})
    {
        const QUrl url(backend().apiUrl);
        socket_.connectToHost(url.host(), quint16(url.port()));
        socket_.waitForConnected(5000);
        socket_.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\napikey: " +
                      backend().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " + token.toUtf8() +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Hands the bytes to the system now. Otherwise they could sit in Qt's write buffer until
        // the next wait or event loop, and the server would not yet see a request that the test
        // believes to be in flight.
        socket_.flush();
    }
    // Does not block: it looks at the bytes already buffered, then polls the socket with a timeout
    // of zero, so it can be asked repeatedly inside waitUntil. True means that the answer has
    // begun, not that it is complete.
    bool answered() { return socket_.bytesAvailable() > 0 || socket_.waitForReadyRead(0); }
    // The answer; the server closes the connection after it.
    HttpReply finish()
    {
        QByteArray raw = socket_.readAll();
        // Each wait lasts up to 30 seconds for more bytes; the loop ends when the server closes
        // the connection or a wait brings nothing. The read after it collects what arrived
        // together with the close.
        while (socket_.state() == QAbstractSocket::ConnectedState && socket_.waitForReadyRead(30000))
            raw += socket_.readAll();
        raw += socket_.readAll();
        HttpReply reply;
        // In "HTTP/1.1 200 OK" the version and the space take 9 characters, so the three from
        // index 9 are "200". With no answer at all the status becomes 0, which matches none of the
        // expected ones. Headers are not parsed; a reply from here carries just status and body.
        reply.status = raw.mid(9, 3).toInt();
        reply.body = raw.mid(raw.indexOf("\r\n\r\n") + 4);
        return reply;
    }

private:
    QTcpSocket socket_;
};

// The database sessions that wait for a lock the session pid holds.
QStringList blockedBy(const QString &pid)
{
    QStringList pids;
    // pg_blocking_pids lists the sessions that keep a given one waiting, so this picks each
    // session with pid in its list. The number is pasted into the SQL as it is, so it must not be
    // empty.
    for (const QStringList &row :
         adminQuery("select pid from pg_stat_activity where " + pid + " = any(pg_blocking_pids(pid))"))
        pids << row.value(0);
    return pids;
}

// Inserts with the service request, so no user's rights matter, and returns the new row's id. The
// Prefer header makes the server send the row back; if the insert fails there is no such row and
// the result is an empty string.
QString insertChild(const QString &schoolId, const QString &classId)
{
    QJsonObject child{{"school_id", schoolId},
                      {"first_name", "Kim"},
                      {"last_name", uniqueName("K")},
                      {"date_of_birth", "2021-05-01"}};
    // An empty classId leaves the column out of the insert instead of sending an empty string as
    // an id.
    if (!classId.isEmpty())
        child.insert("class_id", classId);
    return serviceRequest("POST", "/rest/v1/children?select=id", compact(child), {{"Prefer", "return=representation"}})
        .json()
        .toArray()
        .at(0)
        .toObject()
        .value("id")
        .toString();
}

// SetUp runs before each test and builds two schools. The first has two classes, a child in one of
// them, a teacher, an administrator and a parent; the second has a class, a child and the
// outsider. Tests take one valid request and vary the caller or a field, so a refusal can be put
// down to that one change.
class EdgeFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        school = createSchool();
        classId = createClass(school);
        sisterClass = createClass(school);
        child = insertChild(school, classId);
        otherSchool = createSchool();
        otherClass = createClass(otherSchool);
        otherChild = insertChild(otherSchool, otherClass);
        teacher = signUpUser("teacher");
        // The teacher's role is bound to one class while the administrator's below names none. The
        // cases with sisterClass rest on this difference: the teacher gets 403 there, the
        // administrator 200.
        grantRole(teacher, school, "teacher", classId);
        admin = signUpUser("admin");
        grantRole(admin, school, "admin");
        parent = signUpUser("parent");
        grantRole(parent, school, "parent");
        outsider = signUpUser("outsider");
        // The outsider is an administrator too, but of the other school, so a refusal shows that a
        // strong role does not reach beyond its own school.
        grantRole(outsider, otherSchool, "admin");
    }

    // A complete upload that succeeds with the teacher's token. The refusal cases start from it
    // and spoil one thing, so a field that becomes required has to be added here, or they would be
    // refused for the wrong reason.
    QJsonObject uploadBody(const QString &token) const
    {
        return {{"action", "upload"},
                {"user_token", token},
                {"file_base64", QString::fromLatin1(jpeg().toBase64())},
                {"file_ext", "jpg"},
                {"content_type", "image/jpeg"},
                {"school_id", school},
                {"class_id", classId},
                {"caption", "Garden"},
                {"child_ids", QJsonArray{child}},
                {"is_class_photo", true}};
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed upload the key is empty, so callers check it
    // before going on.
    QString uploadedKey()
    {
        const HttpReply r = callPhotos(uploadBody(teacher.accessToken));
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return r.json().toObject().value("r2_key").toString();
    }

    QString school, classId, sisterClass, child, otherSchool, otherClass, otherChild;
    TestUser teacher, admin, parent, outsider;
};

TEST_F(EdgeFunctions, UploadStoresFileRowAndTagsOnlyForStaffOfTheSchool)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Names the real teacher and the usual role, with exp 3600 seconds in the past, so that the
    // expiry is the one thing wrong with it.
    const QString expired = mintToken({{"sub", teacher.id}, {"role", "authenticated"}, {"exp", now - 3600}});
    struct Case {
        const char *label;
        QString token;
        // Applied to a fresh uploadBody in each round, so one case's change cannot leak into the
        // next.
        std::function<void(QJsonObject &)> change;
        int status;
    };
    const auto same = [](QJsonObject &) {};
    const QList<Case> cases{
        {"no user", QString(), same, 401},
        {"publishable key as user", backend().publishableKey, same, 401},
        {"token expired an hour ago", expired, same, 401},
        {"forged token", QStringLiteral("e30.e30.c2ln"), same, 401},
        {"parent of the school", parent.accessToken, same, 403},
        {"staff of another school", outsider.accessToken, same, 403},
        {"child of another school", teacher.accessToken,
         [&](QJsonObject &b) {
             // One child of the school and one from outside: a single foreign tag refuses the
             // whole upload instead of being dropped from the list.
             b["child_ids"] = QJsonArray{child, otherChild};
         },
         400},
        {"class of another school", teacher.accessToken, [&](QJsonObject &b) { b["class_id"] = otherClass; }, 400},
        {"another class of the school, her child tagged", teacher.accessToken,
         [&](QJsonObject &b) { b["class_id"] = sisterClass; }, 403},
        {"another class of the school, no tags", teacher.accessToken,
         [&](QJsonObject &b) {
             b["class_id"] = sisterClass;
             // Without tags the refusal has to come from the class alone; the case before keeps
             // the tag of a child she does teach, which does not help either.
             b["child_ids"] = QJsonArray();
         },
         403},
        {"not an image", teacher.accessToken,
         [](QJsonObject &b) { b["file_base64"] = QString::fromLatin1(QByteArray("just text").toBase64()); }, 400},
        {"bad Base64", teacher.accessToken, [](QJsonObject &b) { b["file_base64"] = "/9j/4AAQ*not*base64"; }, 400},
        {"no school", teacher.accessToken, [](QJsonObject &b) { b.remove("school_id"); }, 400},
        {"unknown action", teacher.accessToken, [](QJsonObject &b) { b["action"] = "delete"; }, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QJsonObject body = uploadBody(c.token);
        c.change(body);
        const HttpReply r = callPhotos(body);
        EXPECT_EQ(r.status, c.status) << r.body.constData();
        EXPECT_TRUE(r.json().toObject().value("error").isString());
    }
    // Checked after all the refusals and before the first accepted upload, since that one adds a
    // row and a file to the same school.
    EXPECT_TRUE(rows("photos?select=id&school_id=eq." + school).isEmpty());
    EXPECT_EQ(filesUnder("photos/" + school), 0);

    const HttpReply ok = callPhotos(uploadBody(teacher.accessToken));
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    const QJsonObject answer = ok.json().toObject();
    EXPECT_EQ(answer.value("success"), QJsonValue(true));
    const QString photoId = answer.value("photo_id").toString();
    // The tags are fetched embedded in the photo's row, as an array of objects with one child_id
    // each, so one read covers both tables.
    const QJsonArray stored = rows(
        "photos?select=school_id,class_id,caption,is_class_photo,r2_key,taken_at,uploaded_by,"
        "photo_child_tags(child_id)&id=eq." +
        photoId);
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject row = stored.at(0).toObject();
    EXPECT_EQ(row.value("school_id").toString(), school);
    EXPECT_EQ(row.value("class_id").toString(), classId);
    EXPECT_EQ(row.value("caption").toString(), "Garden");
    EXPECT_EQ(row.value("is_class_photo"), QJsonValue(true));
    EXPECT_EQ(row.value("uploaded_by").toString(), teacher.id);
    EXPECT_FALSE(row.value("taken_at").toString().isEmpty());
    EXPECT_EQ(row.value("photo_child_tags").toArray(), (QJsonArray{QJsonObject{{"child_id", child}}}));
    const QString key = row.value("r2_key").toString();
    // The file is named after the photo's own id and its folder after the school, which ties the
    // stored file to its row. The bytes are compared below as well: the picture is kept exactly as
    // it was sent.
    EXPECT_EQ(key, QStringLiteral("photos/%1/%2.jpg").arg(school, photoId));
    QFile file(QDir(storageDir()).filePath(key));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpeg());

    // School-wide staff post to any class of the school.
    QJsonObject anyClass = uploadBody(admin.accessToken);
    // The class that was refused to the teacher above. The tags are cleared because the fixture's
    // child belongs to the other class, which leaves the class as the thing being judged.
    anyClass["class_id"] = sisterClass;
    anyClass["child_ids"] = QJsonArray();
    const HttpReply byAdmin = callPhotos(anyClass);
    EXPECT_EQ(byAdmin.status, 200) << byAdmin.body.constData();
}

TEST_F(EdgeFunctions, BodiesAbove32MiBAreRefused)
{
    QByteArray body = compact(uploadBody(teacher.accessToken));
    // Grows the caption inside the finished text, so the JSON stays valid and size is the one
    // thing wrong: 33 MiB of caption already passes the limit by 1 MiB. This relies on compact()
    // writing no space after the colon; with one, nothing would be replaced and the small body
    // would be accepted.
    body.replace("\"caption\":\"Garden\"", "\"caption\":\"" + QByteArray(33 * 1024 * 1024, 'x') + "\"");
    const HttpReply r = requestAs(backend().publishableKey, "POST", QStringLiteral("/functions/v1/photos"), body);
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(rows("photos?select=id&school_id=eq." + school).isEmpty());
}

TEST_F(EdgeFunctions, AvatarUploadRecordsTheKeyOnTheProfileOrChild)
{
    struct Case {
        const char *label;
        QString token;
        QString type;
        QString target;
        int status;
    };
    // The answers differ by what the caller may see: a teacher who belongs to the child's school
    // gets 403, while the outsider gets 404, as if there were no such child. The accepted uploads
    // come last.
    const QList<Case> cases{
        {"someone else's picture", teacher.accessToken, "user", admin.id, 403},
        {"child by a teacher", teacher.accessToken, "child", child, 403},
        {"child of a school the caller cannot see", outsider.accessToken, "child", child, 404},
        {"unknown type", teacher.accessToken, "pet", teacher.id, 400},
        {"no user", QString(), "user", teacher.id, 401},
        {"own picture", teacher.accessToken, "user", teacher.id, 200},
        {"child by an administrator", admin.accessToken, "child", child, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const HttpReply r = callPhotos({{"action", "avatar_upload"},
                                        {"file_base64", QString::fromLatin1(jpeg().toBase64())},
                                        {"type", c.type},
                                        {"target_id", c.target},
                                        {"user_token", c.token}});
        ASSERT_EQ(r.status, c.status) << r.body.constData();
        if (c.status != 200)
            continue;
        // Unlike a photo, an avatar has no id of its own: the key follows from type and target, so
        // a later picture of the same person gets the same key.
        const QString key = r.json().toObject().value("r2_key").toString();
        EXPECT_EQ(key, QStringLiteral("avatars/%1/%2.jpg").arg(c.type, c.target));
        EXPECT_TRUE(QFile::exists(QDir(storageDir()).filePath(key)));
    }
    // What is recorded is the key, not a link, in avatar_url for a user and in photo_url for a
    // child. The administrator's row, target of a refused upload, must still be null.
    EXPECT_EQ(rows("user_profiles?select=avatar_url&id=eq." + teacher.id).at(0)["avatar_url"].toString(),
              "avatars/user/" + teacher.id + ".jpg");
    EXPECT_TRUE(rows("user_profiles?select=avatar_url&id=eq." + admin.id).at(0)["avatar_url"].isNull());
    EXPECT_EQ(rows("children?select=photo_url&id=eq." + child).at(0)["photo_url"].toString(),
              "avatars/child/" + child + ".jpg");
}

TEST_F(EdgeFunctions, SignedLinksServeTheFileUntilTheyExpire)
{
    const QString key = uploadedKey();
    ASSERT_FALSE(key.isEmpty());

    const HttpReply answer = callPhotos({{"action", "url"}, {"key", key}, {"user_token", teacher.accessToken}});
    ASSERT_EQ(answer.status, 200) << answer.body.constData();
    const QString link = answer.json().toObject().value("url").toString();
    // Stops the test when the prefix differs, because fetchLink cuts off the length of apiUrl
    // without looking at what it removes.
    ASSERT_TRUE(link.startsWith(backend().apiUrl + "/storage/v1/object/sign/")) << link.toStdString();
    const HttpReply image = fetchLink(link);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.header("content-type"), "image/jpeg");
    EXPECT_EQ(image.body, jpeg());

    // With the signing key the test can mint tokens of its own, for any key and any expiry, which
    // the server would otherwise never hand out.
    const QByteArray signingKey = ObjectStore::signingKeyFor(jwtSecret());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString base = backend().apiUrl + "/storage/v1/object/sign/";
    QString altered = link;
    // The character must really change whatever it was: an A becomes B, anything else becomes A.
    // Writing a fixed A would leave the link valid whenever an A stood there already.
    altered[altered.size() - 2] = altered[altered.size() - 2] == u'A' ? u'B' : u'A';
    // Each link is wrong in one respect. Tokens that are not meant to be expired run 60 seconds
    // ahead, so time is not what refuses them. The last one carries a token properly signed for
    // the path outside the store, with its slashes encoded in the link, so a matching signature
    // must not be enough to serve it.
    const QList<std::pair<const char *, QString>> refused{
        {"altered signature", altered},
        {"expired", base + key + "?token=" + ObjectStore::linkToken(key, now - 5, signingKey)},
        {"token of another key",
         base + key + "?token=" + ObjectStore::linkToken("avatars/user/" + teacher.id + ".jpg", now + 60, signingKey)},
        {"signed with another secret", base + key + "?token=" + ObjectStore::linkToken(key, now + 60, "not the key")},
        {"no token", base + key},
        {"path outside the store",
         base + "..%2F..%2Fsecrets.json?token=" + ObjectStore::linkToken("../../secrets.json", now + 60, signingKey)},
    };
    for (const auto &[label, url] : refused) {
        SCOPED_TRACE(label);
        const HttpReply r = fetchLink(url);
        EXPECT_EQ(r.status, 400) << r.body.constData();
        EXPECT_NE(r.body, jpeg());
    }
    // Minted in the same way as the refused links but with nothing wrong. It shows that those
    // failed for their one flaw and not because the test signs differently from the server.
    const HttpReply fresh = fetchLink(base + key + "?token=" + ObjectStore::linkToken(key, now + 60, signingKey));
    EXPECT_EQ(fresh.status, 200);

    // Only readers of the photo get a link; keys of other shapes are refused.
    EXPECT_EQ(callPhotos({{"action", "url"}, {"key", key}, {"user_token", outsider.accessToken}}).status, 404);
    // Malformed keys get 400, whereas a well-formed key the caller may not read got 404 above. The
    // last one has the right folder and the teacher's own school, but x is not a photo id.
    for (const QString &bad :
         {QStringLiteral("../secrets.json"), QStringLiteral("photos/../../secrets.json"), QStringLiteral("/etc/passwd"),
          QStringLiteral("photos/") + school + QStringLiteral("/x.jpg")})
        EXPECT_EQ(callPhotos({{"action", "url"}, {"key", bad}, {"user_token", teacher.accessToken}}).status, 400)
            << bad.toStdString();
}

TEST_F(EdgeFunctions, AvatarLinksNeedAVisiblePersonAndAStoredPicture)
{
    // An ASSERT, since the links asked for below need a stored picture.
    ASSERT_EQ(callPhotos({{"action", "avatar_upload"},
                          {"file_base64", QString::fromLatin1(jpeg().toBase64())},
                          {"type", "user"},
                          {"target_id", teacher.id},
                          {"user_token", teacher.accessToken}})
                  .status,
              200);
    const QString teacherKey = "avatars/user/" + teacher.id + ".jpg";
    const HttpReply mine = callPhotos(
        {{"action", "avatar_url"}, {"key", teacherKey}, {"user_token", admin.accessToken}});
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(fetchLink(mine.json().toObject().value("url").toString()).body, jpeg());

    // A visible person without a picture is no error: the answer is 200 with a null url. isNull()
    // holds for a null that is present and not for a missing member, so the url has to be in the
    // answer.
    const HttpReply none = callPhotos(
        {{"action", "avatar_url"}, {"key", "avatars/user/" + admin.id + ".jpg"}, {"user_token", teacher.accessToken}});
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.json().toObject().value("url").isNull());
    EXPECT_EQ(callPhotos({{"action", "avatar_url"}, {"key", teacherKey}, {"user_token", outsider.accessToken}}).status,
              404);
}

TEST_F(EdgeFunctions, DeleteAccountRemovesAccountProfileAndRolesButKeepsAuthoredRecords)
{
    const QString thread = serviceRequest("POST", "/rest/v1/message_threads?select=id",
                                          compact({{"school_id", school}}), {{"Prefer", "return=representation"}})
                               .json()
                               .toArray()
                               .at(0)["id"]
                               .toString();
    // Sent by the teacher in person, so that the message is an authored record which refers to the
    // account about to be deleted.
    ASSERT_EQ(requestAs(teacher.accessToken, "POST", "/rest/v1/messages",
                        compact({{"thread_id", thread}, {"sender_id", teacher.id}, {"body", "bye"}}))
                  .status,
              201);

    EXPECT_EQ(request("POST", "/functions/v1/delete-account").status, 401); // no signed-in user
    const HttpReply r = requestAs(teacher.accessToken, "POST", "/functions/v1/delete-account");
    EXPECT_EQ(r.status, 200) << r.body.constData();

    EXPECT_TRUE(rows("user_profiles?select=id&id=eq." + teacher.id).isEmpty());
    EXPECT_TRUE(rows("user_roles?select=id&user_id=eq." + teacher.id).isEmpty());
    const HttpReply signIn = request("POST", "/auth/v1/token?grant_type=password",
                                     compact({{"email", teacher.email}, {"password", teacher.password}}));
    EXPECT_EQ(signIn.status, 400);
    const QJsonArray kept = rows("messages?select=sender_id,body&thread_id=eq." + thread);
    ASSERT_EQ(kept.size(), 1);
    // The message still names its sender although the profile is gone, so sender_id may refer to
    // an account that no longer exists.
    EXPECT_EQ(kept.at(0)["sender_id"].toString(), teacher.id);
    EXPECT_TRUE(rows("user_profiles?select=id&id=eq." + admin.id).size() == 1);
}

// The roles go with the account through the foreign keys; the school's only
// administrator is refused by name, and nothing of the account goes.
TEST_F(EdgeFunctions, DeleteAccountOfTheLastAdministratorIsRefusedAndKeepsEverything)
{
    const HttpReply refused = requestAs(admin.accessToken, "POST", "/functions/v1/delete-account");
    EXPECT_EQ(refused.status, 409) << refused.body.constData();
    EXPECT_EQ(refused.json().toObject().value("code").toString(), "last_administrator");
    EXPECT_EQ(refused.json().toObject().value("error").toString(),
              "The last administrator of a school cannot be removed");
    EXPECT_EQ(rows("user_profiles?select=id&id=eq." + admin.id).size(), 1);
    // Looks for a role that is still active and still admin, since a refused deletion must not
    // leave it switched off or demoted either.
    EXPECT_EQ(rows("user_roles?select=id&is_active=eq.true&role=eq.admin&user_id=eq." + admin.id).size(), 1);
    EXPECT_EQ(request("POST", "/auth/v1/token?grant_type=password",
                      compact({{"email", admin.email}, {"password", admin.password}}))
                  .status,
              200);

    // Another administrator named, the account goes.
    const TestUser second = signUpUser("admin2");
    // With a second active administrator the very request that was refused goes through, so the
    // refusal depends on who is left and not on the account.
    grantRole(second, school, "admin");
    const HttpReply deleted = requestAs(admin.accessToken, "POST", "/functions/v1/delete-account");
    EXPECT_EQ(deleted.status, 200) << deleted.body.constData();
    EXPECT_TRUE(rows("user_roles?select=id&user_id=eq." + admin.id).isEmpty());
}

// An account deleted while an administrator deactivates or demotes it; a
// refresh of its session holds its token row meanwhile, so the deletion stops
// on its way. The deletion goes through once the token is free, the change
// finds nothing left to change, and neither is answered with a server error.
TEST_F(EdgeFunctions, DeleteAccountWhileItsRoleChangesHasOneOutcome)
{
    for (const QByteArray &change : {QByteArray(R"({"is_active":false})"), QByteArray(R"({"role":"teacher"})")}) {
        SCOPED_TRACE(change.constData());
        // A new account in each round, because the deletion uses it up. It is made an
        // administrator beside the fixture's own, so the rule about the last administrator stands
        // in the way of neither the deletion nor the change.
        const TestUser leaving = signUpUser("leaving");
        grantRole(leaving, school, "admin");
        const QString row = rows("user_roles?select=id&user_id=eq." + leaving.id).at(0)["id"].toString();
        const auto refresh = BackendProcess::openAdmin(backend().dataDir);
        refresh->exec("begin");
        // Plays the refresh: the row lock is held by the open transaction until the commit below.
        // Deleting the account has to remove this token row too, so the deletion waits here with
        // part of its work done.
        refresh->exec("select 1 from auth.refresh_tokens where user_id = $1 for update", {PgParam::text(leaving.id)});
        // The pid of the session that holds the lock, which blockedBy needs to find the deletion.
        const QString refreshing = refresh->exec("select pg_backend_pid()").text(0, 0);

        PendingRequest deletion("POST", "/functions/v1/delete-account", leaving.accessToken);
        QString deleting;
        ASSERT_TRUE(waitUntil([&] {
            // Empty while nobody waits. Once the deletion is stuck, this is the pid of its own
            // database session, and the wait below uses it to see whether the role change is
            // queued behind the deletion.
            deleting = blockedBy(refreshing).value(0);
            return !deleting.isEmpty();
        }));
        PendingRequest changing("PATCH", "/rest/v1/user_roles?id=eq." + row, admin.accessToken, change);
        // The change may be answered at once or may wait for a lock of the deletion; both are
        // accepted. Committing before one of them has happened could let the deletion finish
        // first, and the two would never overlap.
        ASSERT_TRUE(waitUntil([&] { return changing.answered() || !blockedBy(deleting).isEmpty(); }));
        refresh->exec("commit");

        const HttpReply deleted = deletion.finish();
        const HttpReply changed = changing.finish();
        EXPECT_EQ(deleted.status, 200) << deleted.body.constData();
        // Dividing by 100 keeps the class of the status: 200 and 204 both give 2. A change that
        // finds no row left is a success as well.
        EXPECT_EQ(changed.status / 100, 2) << changed.status << " " << changed.body.constData();
        EXPECT_TRUE(rows("user_roles?select=id&user_id=eq." + leaving.id).isEmpty());
        EXPECT_TRUE(rows("user_profiles?select=id&id=eq." + leaving.id).isEmpty());
    }
}

// A deletion the database aborts over a lock (here a trigger of the test's
// own says so) is tried once more; when that is aborted too, the caller is
// told to try again, and nothing of the account goes.
TEST_F(EdgeFunctions, DeleteAccountAbortedOverALockIsTriedOnceMore)
{
    struct Case {
        const char *label;
        int aborts;
        int status;
        const char *code;
    };
    // With 1 abort the first attempt draws 1, which is <= 1, and fails; the second draws 2 and
    // passes, giving 200. With 2 aborts the draws 1 and 2 both fail and the caller gets 503. A
    // third attempt would draw 3 and succeed, so the 503 also shows that there is none.
    for (const Case &c : {Case{"aborted once", 1, 200, ""}, Case{"aborted twice", 2, 503, "try_again"}}) {
        SCOPED_TRACE(c.label);
        const TestUser leaving = signUpUser("leaving");
        grantRole(leaving, school, "teacher", classId);
        // The hyphens of the id go because an unquoted SQL name cannot contain them. The id keeps
        // the names of the two rounds apart.
        const QString tag = "zt_abort_" + QString(leaving.id).remove(u'-');
        // Attempts are counted with a sequence because nextval is not undone by a rollback; a
        // counter in a table would return to its old value with each aborted attempt. 40P01 is
        // PostgreSQL's code for a detected deadlock, and the when clause limits the trigger to
        // this one account.
        adminSql(QStringLiteral("create sequence private.%1; "
                                "create function private.%1() returns trigger language plpgsql security definer as $$ "
                                "begin if nextval('private.%1') <= %2 then "
                                "raise exception 'deadlock detected' using errcode = '40P01'; end if; "
                                "return old; end $$; "
                                "create trigger %1 before delete on auth.users for each row "
                                "when (old.id = '%3') execute function private.%1();")
                     .arg(tag)
                     .arg(c.aborts)
                     .arg(leaving.id));
        const HttpReply r = requestAs(leaving.accessToken, "POST", "/functions/v1/delete-account");
        // The trigger goes first, since PostgreSQL refuses to drop a function that a trigger still
        // uses.
        adminSql(QStringLiteral("drop trigger %1 on auth.users; drop function private.%1(); drop sequence private.%1;")
                     .arg(tag));

        EXPECT_EQ(r.status, c.status) << r.body.constData();
        EXPECT_EQ(r.json().toObject().value("code").toString(), c.code);
        EXPECT_EQ(rows("user_profiles?select=id&id=eq." + leaving.id).size(), c.status == 200 ? 0 : 1);
    }
}

TEST_F(EdgeFunctions, StaffInviteIsWrittenToTheOutboxAndLoggedWithoutTheCode)
{
    const HttpReply generated = requestAs(admin.accessToken, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                          compact({{"p_school_id", school}, {"p_role", "teacher"}}));
    ASSERT_EQ(generated.status, 200) << generated.body.constData();
    const QString code = generated.json().toString();
    // An address of its own for each run, so the count in the outbox and the search in the log
    // find this test's mail and no other.
    const QString to = uniqueName("invitee").toLower() + "@example.test";
    // Takes the code as its argument, so the calls below differ in caller or code and in nothing
    // else. invited_by_name is sent as null, which the accepted call shows to be allowed.
    const auto body = [&](const QString &c) {
        return compact({{"to_email", to},
                        {"invite_code", c},
                        {"role", "teacher"},
                        {"school_name", "School"},
                        {"invited_by_name", QJsonValue()}});
    };

    EXPECT_EQ(requestAs(teacher.accessToken, "POST", "/functions/v1/send-staff-invite", body(code)).status, 403);
    EXPECT_EQ(requestAs(admin.accessToken, "POST", "/functions/v1/send-staff-invite", body("ZZZZ-ZZZZ")).status, 403);
    EXPECT_EQ(request("POST", "/functions/v1/send-staff-invite", body(code)).status, 401);
    // Valid JSON, but an array where an object is expected.
    EXPECT_EQ(requestAs(admin.accessToken, "POST", "/functions/v1/send-staff-invite", "[1]").status, 400);
    // The one accepted call. The teacher's call and the one without a user carried the same
    // address and code, so had either written a mail, the count of exactly one below would fail.
    const HttpReply sent = requestAs(admin.accessToken, "POST", "/functions/v1/send-staff-invite", body(code));
    EXPECT_EQ(sent.status, 200) << sent.body.constData();

    // Exactly one mail, carrying the code (the check raises when it does not hold).
    EXPECT_NO_THROW(adminSql(
        QStringLiteral("do $$ begin if (select count(*) from private.mail_outbox where kind = 'staff_invite'"
                       " and recipient = '%1' and body like '%%%2%%') <> 1 then raise exception 'no mail'; end if;"
                       " end $$;")
            .arg(to, code)));
    QFile log(backend().dataDir + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Finding the line about this mail proves that the right log is being read and has reached
    // this point; without it, the missing code in the next check would prove nothing.
    EXPECT_TRUE(text.contains("mail outbox: staff_invite mail to " + to.toUtf8()));
    EXPECT_FALSE(text.contains(code.toUtf8()));
}

TEST_F(EdgeFunctions, UnknownFunctionsAndMissingKeys)
{
    EXPECT_EQ(request("POST", "/functions/v1/no-such-function", "{}").status, 404);
    // Goes through httpCall with no headers, so not even the publishable key is sent: 401 although
    // the function exists.
    EXPECT_EQ(httpCall(backend().apiUrl, "POST", "/functions/v1/photos", "{}", {}).status, 401);
}

} // namespace
