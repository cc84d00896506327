// Access to one running zumbel_backend for tests, plus request helpers.
//
// Under ctest a setup test starts one backend for the whole run and the test
// processes find it through ZUMBEL_TEST_BACKEND_INFO (see zumbel_backend_test()
// in CMakeLists.txt). Run by hand, the first use starts a private backend that
// is stopped when the test program ends. Tests share the database: make your
// own rows (own school, own sign-up) and never assume an empty table.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace zumbel::test {

struct BackendInfo {
    QString apiUrl;
    QString publishableKey;
    QString serviceRoleKey; // a service_role access token (bypasses row-level security)
    QString dataDir;
    qint64 pid = 0;
};

// The backend of this run; starts one on first use when none is given.
const BackendInfo &backend();

// The zone of zonedBackend()'s sessions: far from UTC, with daylight-saving changes.
inline constexpr char kZonedBackendZone[] = "Europe/Berlin";
// A second backend on backend()'s database and secrets whose sessions run in
// kZonedBackendZone, as for a school whose database is set to its own zone.
// Under ctest the fixture zumbel_backend_zoned starts it and writes
// zoned-info.json beside backend()'s info file; run by hand, the first use
// starts one.
const BackendInfo &zonedBackend();

struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
    QJsonValue json() const; // the parsed body (Undefined when not JSON)
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A request to the backend; "apikey" is added unless given. path starts with "/".
HttpReply request(const QByteArray &method, const QString &path, const QByteArray &body = {}, Headers headers = {});
// The same with a bearer token.
HttpReply requestAs(const QString &token, const QByteArray &method, const QString &path, const QByteArray &body = {},
                    Headers headers = {});
// The same as service_role.
HttpReply serviceRequest(const QByteArray &method, const QString &path, const QByteArray &body = {},
                         Headers headers = {});

// A name no other test uses ("prefix-<random>").
QString uniqueName(const QString &prefix);

struct TestUser {
    QString id;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
};

// Signs up a new account with a unique e-mail; fails the test on error.
TestUser signUpUser(const QString &label = QStringLiteral("user"), const QJsonObject &metadata = {});

// Signs claims with the server's secret (for expired or forged-role tokens).
QString mintToken(const QJsonObject &claims);

// Runs SQL as the database owner (test set-up only).
void adminSql(const QString &sql);
// Runs a query as the database owner: its rows, each as its columns' text.
QList<QStringList> adminQuery(const QString &sql);

// School helpers (service role): a fresh school, a class, a role row.
QString createSchool(const QString &name = {});
QString createClass(const QString &schoolId, const QString &name = {});
// Upserts the user's profile and adds a role row.
void grantRole(const TestUser &user, const QString &schoolId, const QString &role, const QString &classId = {},
               bool active = true);

} // namespace zumbel::test
