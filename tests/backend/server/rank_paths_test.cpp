// Who reaches an administrator's staff invite code, the rank waiting to be
// taken: one table of (role, path) -> the code's text reached or not, run as
// each role against the stand-in. Only those who may make administrators
// reach it, whatever the path.
#include "tests/backend/server/realtime_raw_socket.h"
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using namespace zumbel::test;

namespace rank_paths_test {
namespace {

// The paths to a code's text.
enum Path { List, Embed, Procedure, AuditLog, Mail, Revoke, Realtime, PathCount };
const char *const kPathNames[PathCount] = {"list",   "embed",   "procedure", "audit log", "mail (send-staff-invite)",
                                           "revoke", "realtime"};

struct Account {
    const char *name;
    const char *school; // "A" or "B"
    const char *role;
    bool classBound = false;
};

bool holds(const HttpReply &reply, const QString &code)
{
    return reply.status >= 200 && reply.status < 300 && reply.body.contains(code.toUtf8());
}

QString makeThread(const QString &schoolId)
{
    return serviceRequest("POST", "/rest/v1/message_threads?select=id", compact({{"school_id", schoolId}}),
                          {{"Prefer", "return=representation"}})
        .json()
        .toArray()
        .at(0)["id"]
        .toString();
}

} // namespace

TEST(RankPaths, AnAdministratorsCodeReachesOnlyThoseWhoMakeAdministrators)
{
    const Account accounts[] = {
        {"super_admin", "A", "super_admin"},         {"admin", "A", "admin"},
        {"headmaster", "A", "headmaster"},           {"teacher", "A", "teacher", true},
        {"temp_teacher", "A", "temp_teacher", true}, {"parent", "A", "parent"},
        {"admin of another school", "B", "admin"},
    };
    // Reached by role, path by path; nobody is sent an invite code's change
    // over realtime (the table and the audit trail are not published).
    const QHash<QString, QList<bool>> expected{
        {"super_admin", {true, true, true, true, true, true, false}},
        {"admin", {true, true, true, true, true, true, false}},
        {"headmaster", {false, false, false, false, false, false, false}},
        {"teacher", {false, false, false, false, false, false, false}},
        {"temp_teacher", {false, false, false, false, false, false, false}},
        {"parent", {false, false, false, false, false, false, false}},
        {"admin of another school", {false, false, false, false, false, false, false}},
    };

    QHash<QString, QString> school{{"A", createSchool()}, {"B", createSchool()}};
    const QString klass = createClass(school["A"]);
    QHash<QString, QString> thread{{"A", makeThread(school["A"])}, {"B", makeThread(school["B"])}};
    QHash<QString, TestUser> users;
    for (const Account &a : accounts) {
        users[a.name] = signUpUser(QStringLiteral("rank"));
        grantRole(users[a.name], school[a.school], a.role, a.classBound ? klass : QString());
    }
    // The parent follows the thread the marker is posted to.
    serviceRequest("POST", "/rest/v1/message_thread_participants",
                   compact({{"thread_id", thread["A"]}, {"user_id", users["parent"].id}}));

    // Every account listens to the codes and the audit trail before the code is made.
    const QString codesTopic = QStringLiteral("realtime:codes");
    const QString markerTopic = QStringLiteral("realtime:marker");
    QHash<QString, std::shared_ptr<RawSocket>> sockets;
    for (const Account &a : accounts) {
        auto socket = std::make_shared<RawSocket>(backend());
        ASSERT_TRUE(socket->connected()) << a.name;
        QJsonArray bindings;
        for (const char *table : {"staff_invite_codes", "audit_log"})
            bindings.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", table}});
        socket->send(
            codesTopic, "phx_join",
            {{"config", QJsonObject{{"postgres_changes", bindings}}}, {"access_token", users[a.name].accessToken}}, "1",
            "1");
        socket->await(codesTopic, "phx_reply", "1");
        ASSERT_EQ(get(socket->join(markerTopic, "2", users[a.name].accessToken, "thread_id=eq." + thread[a.school]),
                      "payload.status")
                      .toString(),
                  "ok")
            << a.name;
        sockets.insert(a.name, socket);
    }

    // An administrator makes an administrator's code without an address, as the form allows.
    const HttpReply made = requestAs(users["admin"].accessToken, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                     compact({{"p_school_id", school["A"]}, {"p_role", "admin"}}));
    ASSERT_EQ(made.status, 200) << made.body.constData();
    const QString code = made.json().toString();
    ASSERT_FALSE(code.isEmpty());
    // A teacher's code, which a headmaster still lists and hands out.
    const HttpReply teacherCode = requestAs(users["admin"].accessToken, "POST",
                                            "/rest/v1/rpc/generate_staff_invite_code",
                                            compact({{"p_school_id", school["A"]}, {"p_role", "teacher"}}));
    ASSERT_EQ(teacherCode.status, 200) << teacherCode.body.constData();

    // Delivered in commit order: once the marker is in, so is anything before it.
    const QString marker = uniqueName("marker");
    for (const char *s : {"A", "B"})
        ASSERT_EQ(
            serviceRequest("POST", "/rest/v1/messages",
                           compact({{"thread_id", thread[s]}, {"sender_id", users["admin"].id}, {"body", marker}}))
                .status,
            201);
    for (const Account &a : accounts)
        ASSERT_FALSE(sockets[a.name]->awaitChange(markerTopic, marker).isEmpty()) << a.name << " heard no marker";

    for (const Account &a : accounts) {
        SCOPED_TRACE(a.name);
        const QString token = users[a.name].accessToken;
        QList<bool> reached(PathCount, false);
        reached[List] = holds(
            requestAs(token, "GET", "/rest/v1/staff_invite_codes?select=code,role&school_id=eq." + school["A"]), code);
        reached[Embed] = holds(
                             requestAs(token, "GET",
                                       "/rest/v1/schools?select=id,staff_invite_codes(code,role)&id=eq." + school["A"]),
                             code) ||
            holds(requestAs(token, "GET",
                            "/rest/v1/classes?select=id,schools(staff_invite_codes(code))&id=eq." + klass),
                  code);
        const HttpReply own = requestAs(token, "POST", "/rest/v1/rpc/generate_staff_invite_code",
                                        compact({{"p_school_id", school["A"]}, {"p_role", "admin"}}));
        reached[Procedure] = own.status == 200 && !own.json().toString().isEmpty();
        reached[AuditLog] = holds(
            requestAs(token, "GET", "/rest/v1/audit_log?select=new_data,old_data&school_id=eq." + school["A"]), code);
        const QString to = uniqueName("mailed").toLower() + "@example.test";
        reached[Mail] = requestAs(token, "POST", "/functions/v1/send-staff-invite",
                                  compact({{"to_email", to},
                                           {"invite_code", code},
                                           {"role", "admin"},
                                           {"school_name", "School"},
                                           {"invited_by_name", QJsonValue()}}))
                            .status == 200;
        reached[Revoke] = holds(requestAs(token, "PATCH", "/rest/v1/staff_invite_codes?code=eq." + code,
                                          compact({{"is_used", true}}), {{"Prefer", "return=representation"}}),
                                code);
        serviceRequest("PATCH", "/rest/v1/staff_invite_codes?code=eq." + code, compact({{"is_used", false}}));
        for (const QJsonObject &frame : sockets[a.name]->frames)
            reached[Realtime] = reached[Realtime] ||
                QJsonDocument(frame).toJson(QJsonDocument::Compact).contains(code.toUtf8());
        for (int path = 0; path < PathCount; ++path)
            EXPECT_EQ(reached[path], expected[a.name][path]) << kPathNames[path];
    }

    // The headmaster's list still holds the teacher's code, which he may hand out.
    EXPECT_TRUE(holds(requestAs(users["headmaster"].accessToken, "GET",
                                "/rest/v1/staff_invite_codes?select=code&school_id=eq." + school["A"]),
                      teacherCode.json().toString()));
}

} // namespace rank_paths_test
