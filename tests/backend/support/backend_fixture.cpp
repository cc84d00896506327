/*
 * Gives the tests of one program a shared backend and the calls to work with it. The backend is
 * found or started on first use and kept for the rest of the run; a global test environment stops
 * what was started here. HTTP calls narrow down to one blocking function: serviceRequest() goes
 * through requestAs() and request() to httpCall(), each adding its credentials. The helpers that
 * make users, schools, classes and roles build on these and throw when a step fails, so a test
 * does not go on with half its data.
 */
#include "tests/backend/support/backend_fixture.h"

#include "tests/backend/support/backend_process.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace zumbel::test {

namespace {

// Stops the backend this program started itself (run without ctest).
class OwnBackendEnvironment : public ::testing::Environment {
public:
    // Runs after the last test. The zoned backend goes first, the reverse of the order of
    // starting, as it was set up from the other's data directory. Each log lies beside its data
    // directory, not in it, and is removed separately.
    void TearDown() override
    {
        if (zoned) {
            BackendProcess::stop(zoned->pid);
            QDir(zoned->dataDir).removeRecursively();
            QFile::remove(zoned->dataDir + QStringLiteral(".log"));
        }
        if (started) {
            BackendProcess::stop(started->pid);
            QDir(started->dataDir).removeRecursively();
            QFile::remove(started->dataDir + QStringLiteral(".log"));
        }
    }
    // Both stay empty when the backend came from an info file, so one started elsewhere is left
    // running.
    std::optional<BackendInfo> started;
    std::optional<BackendInfo> zoned;
};

// Registered during static initialisation, before the tests run. Google Test owns the object and
// deletes it; this pointer only lets the functions below record what they started.
OwnBackendEnvironment *const ownEnvironment = static_cast<OwnBackendEnvironment *>(
    ::testing::AddGlobalTestEnvironment(new OwnBackendEnvironment));

QJsonObject objectOf(const HttpReply &reply, const char *what)
{
    if (reply.status < 200 || reply.status > 299 || !reply.json().isObject())
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(reply.status) + " " +
                                 reply.body.toStdString());
    return reply.json().toObject();
}

} // namespace

// Gives the first match, whatever its case. A missing header and one with an empty value both come
// back empty.
QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// The brackets let a bare value parse as well: a body of "abc" in quotes becomes a one-element
// array, and the element is returned. An empty or malformed body gives Undefined, which is neither
// an array nor an object.
QJsonValue HttpReply::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// Blocks the caller in a local event loop until the reply is finished or 60 seconds are over. Does
// not throw on failure: without an HTTP response the status attribute is missing and status
// becomes 0.
HttpReply httpCall(const QString &apiUrl, const QByteArray &method, const QString &path, const QByteArray &body,
                   const Headers &headers)
{
    // Never destroyed: it would outlive the application object at exit.
    static QNetworkAccessManager *const manager = new QNetworkAccessManager;
    QNetworkRequest request(QUrl(apiUrl + path));
    bool contentType = false;
    for (const auto &[k, v] : headers) {
        request.setRawHeader(k, v);
        contentType |= k.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!contentType && !body.isEmpty())
        request.setRawHeader("Content-Type", "application/json");
    QNetworkReply *reply = manager->sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A reply already finished would emit no further signal, and the loop would then sit until the
    // timer fires.
    if (!reply->isFinished())
        loop.exec();
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append({pair.first, pair.second});
    reply->deleteLater();
    return out;
}

// The first call decides where the backend comes from. If reading or starting throws, the flag
// stays unset and the next call tries again. The process id in the directory name keeps programs
// running side by side apart.
const BackendInfo &backend()
{
    static std::once_flag once;
    static BackendInfo info;
    std::call_once(once, [] {
        const QString file = qEnvironmentVariable("ZUMBEL_TEST_BACKEND_INFO");
        if (!file.isEmpty()) {
            info = BackendProcess::readInfo(file);
            return;
        }
        info = BackendProcess::start(QDir::temp().filePath(QStringLiteral("zumbel-test-backend-%1").arg(::getpid())));
        ownEnvironment->started = info;
    });
    return info;
}

// The info file for this one is looked for in the directory of the main one. When started here,
// the call to backend() brings up the main backend first; it has its own flag, so the nesting
// cannot lock up.
const BackendInfo &zonedBackend()
{
    static std::once_flag once;
    static BackendInfo info;
    std::call_once(once, [] {
        const QString file = qEnvironmentVariable("ZUMBEL_TEST_BACKEND_INFO");
        if (!file.isEmpty()) {
            info = BackendProcess::readInfo(QFileInfo(file).dir().filePath(QStringLiteral("zoned-info.json")));
            return;
        }
        info = BackendProcess::startBeside(
            backend().dataDir, QDir::temp().filePath(QStringLiteral("zumbel-test-zoned-backend-%1").arg(::getpid())),
            {QStringLiteral("--time-zone"), QString::fromLatin1(kZonedBackendZone)});
        ownEnvironment->zoned = info;
    });
    return info;
}

// An apikey header from the caller wins over the publishable key. With no Authorization added,
// this is the call of an anonymous client.
HttpReply request(const QByteArray &method, const QString &path, const QByteArray &body, Headers headers)
{
    const BackendInfo &b = backend();
    const bool hasKey = std::any_of(headers.begin(), headers.end(),
                                    [](const auto &h) { return h.first.compare("apikey", Qt::CaseInsensitive) == 0; });
    if (!hasKey)
        headers.append({"apikey", b.publishableKey.toUtf8()});
    return httpCall(b.apiUrl, method, path, body, headers);
}

// Appended last, so the token replaces an Authorization header the caller passed, as
// setRawHeader() keeps one value per name.
HttpReply requestAs(const QString &token, const QByteArray &method, const QString &path, const QByteArray &body,
                    Headers headers)
{
    headers.append({"Authorization", "Bearer " + token.toUtf8()});
    return request(method, path, body, headers);
}

// The service key goes in as the bearer token only; the apikey header is still the publishable
// key.
HttpReply serviceRequest(const QByteArray &method, const QString &path, const QByteArray &body, Headers headers)
{
    return requestAs(backend().serviceRoleKey, method, path, body, headers);
}

// Tests share one backend, so names need to differ between them. Twelve hex digits of a random
// UUID are 48 bits.
QString uniqueName(const QString &prefix)
{
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Counts on sign-up giving a session at once: a reply without a user id or an access token throws,
// while a missing refresh token is let through.
TestUser signUpUser(const QString &label, const QJsonObject &metadata)
{
    TestUser user;
    user.email = uniqueName(label).toLower() + QStringLiteral("@example.test");
    user.password = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QJsonObject body{{QStringLiteral("email"), user.email},
                           {QStringLiteral("password"), user.password},
                           {QStringLiteral("data"), metadata}};
    const QJsonObject session = objectOf(
        request("POST", QStringLiteral("/auth/v1/signup"), QJsonDocument(body).toJson(QJsonDocument::Compact)),
        "sign-up");
    user.id = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    user.accessToken = session.value(QStringLiteral("access_token")).toString();
    user.refreshToken = session.value(QStringLiteral("refresh_token")).toString();
    if (user.id.isEmpty() || user.accessToken.isEmpty())
        throw std::runtime_error("sign-up gave no session");
    return user;
}

QString mintToken(const QJsonObject &claims)
{
    return BackendProcess::mintToken(backend().dataDir, claims);
}

void adminSql(const QString &sql)
{
    BackendProcess::adminSql(backend().dataDir, sql);
}

// Goes to the main backend by its data directory and not over HTTP, and starts it if this is the
// first use.
QList<QStringList> adminQuery(const QString &sql)
{
    return BackendProcess::adminQuery(backend().dataDir, sql);
}

// An empty name gets a unique one. An error reply holds no row, so the id stays empty and this
// throws.
QString createSchool(const QString &name)
{
    const QJsonObject body{{QStringLiteral("name"), name.isEmpty() ? uniqueName(QStringLiteral("School")) : name}};
    const QJsonValue rows = serviceRequest("POST", QStringLiteral("/rest/v1/schools?select=id"),
                                           QJsonDocument(body).toJson(), {{"Prefer", "return=representation"}})
                                .json();
    const QString id = rows.toArray().at(0).toObject().value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        throw std::runtime_error("could not create a school");
    return id;
}

QString createClass(const QString &schoolId, const QString &name)
{
    const QJsonObject body{{QStringLiteral("school_id"), schoolId},
                           {QStringLiteral("name"), name.isEmpty() ? uniqueName(QStringLiteral("Class")) : name}};
    const QJsonValue rows = serviceRequest("POST", QStringLiteral("/rest/v1/classes?select=id"),
                                           QJsonDocument(body).toJson(), {{"Prefer", "return=representation"}})
                                .json();
    const QString id = rows.toArray().at(0).toObject().value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        throw std::runtime_error("could not create a class");
    return id;
}

// The profile is written first, as an upsert, so a profile that is already there is merged. The
// role is a plain insert. Both must answer 201. The new row's id is not returned; a caller who
// needs it has to query for it.
void grantRole(const TestUser &user, const QString &schoolId, const QString &role, const QString &classId, bool active)
{
    const QJsonObject profile{{QStringLiteral("id"), user.id},
                              {QStringLiteral("full_name"), user.email.section(u'@', 0, 0)}};
    const HttpReply p = serviceRequest("POST", QStringLiteral("/rest/v1/user_profiles"),
                                       QJsonDocument(profile).toJson(), {{"Prefer", "resolution=merge-duplicates"}});
    if (p.status != 201)
        throw std::runtime_error("profile upsert failed: " + p.body.toStdString());
    QJsonObject row{{QStringLiteral("user_id"), user.id},
                    {QStringLiteral("school_id"), schoolId},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("is_active"), active}};
    row.insert(QStringLiteral("class_id"), classId.isEmpty() ? QJsonValue() : QJsonValue(classId));
    const HttpReply r = serviceRequest("POST", QStringLiteral("/rest/v1/user_roles"), QJsonDocument(row).toJson());
    if (r.status != 201)
        throw std::runtime_error("role insert failed: " + r.body.toStdString());
}

} // namespace zumbel::test
