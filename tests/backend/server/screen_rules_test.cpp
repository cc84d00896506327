// What each role may do over REST, held to what that role's screens offer:
// one table of (role, table, action) -> allowed or refused, run as the role
// against the stand-in. A refusal is a 4xx or a write that matches no row,
// never a server error.
#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zumbel::test;

namespace {

enum class Expect { Allowed, Refused };
constexpr Expect Allowed = Expect::Allowed;
constexpr Expect Refused = Expect::Refused;

// Filled by brace lists, so the order of the fields is the order within each table row. The status
// comes last and may be left out.
struct Case {
    const char *role; // an account of the world, "anon" or "service"
    const char *method;
    const char *path; // under /rest/v1/, with {name} for the world's ids
    const char *body;
    Expect expect;
    // Zero leaves the exact status open; only the outcome that allowed() reads from the reply is
    // then compared.
    int status = 0; // when set, the exact status
};

// Writes with the service key and not as one of the world's accounts. The Prefer header asks for
// the stored row back and select=id cuts it down, so the reply is an array of one object holding
// the id.
QString insertRow(const QString &table, const QJsonObject &row)
{
    const HttpReply r = serviceRequest("POST", "/rest/v1/" + table + "?select=id", compact(row),
                                       {{"Prefer", "return=representation"}});
    const QString id = r.json().toArray().at(0).toObject().value(QStringLiteral("id")).toString();
    // An error reply is no array, so the chain above ends in an empty string. Throwing stops the
    // test here, before an empty id gets into later requests.
    if (id.isEmpty())
        throw std::runtime_error(("insert into " + table + " failed: ").toStdString() + r.body.toStdString());
    return id;
}

// Two schools: A with its staff, two parents, two classes, a family, a thread
// about a child and a fee with a paid line; B with an administrator and a child.
class World {
public:
    // The order follows the references: schools before classes, accounts before the links and the
    // message that name them, children before the thread and the fee line.
    World()
    {
        id_["A"] = createSchool();
        id_["B"] = createSchool();
        id_["A1"] = createClass(id_["A"]);
        id_["A2"] = createClass(id_["A"]);
        id_["B1"] = createClass(id_["B"]);
        // An account's name is the key to all it has: {t1} is the user's id, {r_t1} the id of its
        // role row, and "t1" as the role of a Case picks its token.
        account("adminA", "A", "admin");
        account("admin2A", "A", "admin");
        account("headA", "A", "headmaster");
        account("t1", "A", "teacher", "A1");
        account("t2", "A", "teacher", "A2");
        account("p1", "A", "parent");
        account("p2", "A", "parent");
        account("adminB", "B", "admin");

        id_["F1"] = insertRow("families", {{"school_id", id_["A"]}, {"display_name", "Naidoo Family"}});
        id_["k1"] = child("A", "A1", "Naidoo", id_["F1"]);
        id_["k2"] = child("A", "A2", "Smith", {});
        id_["kB"] = child("B", "B1", "Other", {});
        // p1 belongs to k1 and p2 to k2. The thread below is about k1, so p2 is a parent of the
        // same school who has no part in it.
        insertRow("child_guardian_links", {{"child_id", id_["k1"]}, {"user_id", id_["p1"]}});
        insertRow("child_guardian_links", {{"child_id", id_["k2"]}, {"user_id", id_["p2"]}});

        id_["T1"] = insertRow("message_threads",
                              {{"school_id", id_["A"]}, {"child_id", id_["k1"]}, {"subject", "Nap"}});
        insertRow("messages", {{"thread_id", id_["T1"]}, {"sender_id", id_["t1"]}, {"body", "Slept well"}});

        id_["FE1"] = insertRow("fees", {{"school_id", id_["A"]}, {"name", "March"}, {"due_date", "2026-03-07"}});
        // FE2 gets no line, so it is the fee that can be deleted, while FE1 is held by FA1 and its
        // two payments.
        id_["FE2"] = insertRow("fees", {{"school_id", id_["A"]}, {"name", "Empty"}, {"due_date", "2026-03-07"}});
        id_["FA1"] = insertRow(
            "fee_assignments",
            {{"fee_id", id_["FE1"]}, {"child_id", id_["k1"]}, {"base_amount", 100}, {"final_amount", 100}});
        for (int i = 0; i < 2; ++i)
            insertRow("payments", {{"fee_assignment_id", id_["FA1"]}, {"amount", 10}, {"method", "cash"}});
    }

    QString id(const QString &name) const { return id_.value(name); }

    // Puts the world's ids in place of {name}, in paths and bodies alike. The braces of a JSON
    // object stay, since a quote and not a word character follows them: in {"user_id":"{p2}"} only
    // {p2} matches.
    QString fill(const char *text) const
    {
        QString out = QString::fromUtf8(text);
        static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
        QRegularExpressionMatch m;
        // Searches from the start each round and ends when no placeholder is left. An unknown name
        // turns into "?", which shows in the trace that check() sets.
        while ((m = placeholder.match(out)).hasMatch())
            out.replace(m.capturedStart(), m.capturedLength(), id_.value(m.captured(1), QStringLiteral("?")));
        return out;
    }

    // Sends a case with the credentials of its role: anon has the publishable key alone, service
    // the service key, the accounts their token from sign-up. A name that is no account gives an
    // empty token.
    HttpReply run(const Case &c) const
    {
        const QString path = "/rest/v1/" + fill(c.path);
        const QByteArray body = fill(c.body).toUtf8();
        // Has a write answer with the rows it touched. Without it allowed() could not tell a PATCH
        // or DELETE that matched nothing from one that did its work.
        const Headers prefer{{"Prefer", "return=representation"}};
        const QString role = QString::fromLatin1(c.role);
        if (role == QLatin1String("anon"))
            return request(c.method, path, body, prefer);
        if (role == QLatin1String("service"))
            return serviceRequest(c.method, path, body, prefer);
        return requestAs(tokens_.value(role), c.method, path, body, prefer);
    }

    QString token(const QString &role) const { return tokens_.value(role); }

    // Puts the role rows back as they were made and takes out participants
    // that must never be there, so that a change let through by a faulty
    // rule does not decide the cases after it.
    void reset() const
    {
        // Goes over all the accounts, not only the one a case changed. So admin2A, made a
        // headmaster by one case, is an administrator again for the next, which switches it off.
        for (auto it = roles_.constBegin(); it != roles_.constEnd(); ++it)
            serviceRequest("PATCH", "/rest/v1/user_roles?id=eq." + it.key(), compact(it.value()));
        // t1, p1 and headA, added by allowed cases, stay in the thread and make up the 3 that the
        // table test counts.
        serviceRequest("DELETE",
                       fill("/rest/v1/message_thread_participants?thread_id=eq.{T1}"
                            "&user_id=in.({p2},{t2},{adminB})"));
    }

private:
    // School and class are given by their names in the world, so both must be in id_ before.
    // Without a class the role row gets a null class_id.
    void account(const QString &name, const QString &school, const QString &role, const QString &cls = {})
    {
        const TestUser user = signUpUser(name);
        grantRole(user, id_[school], role, cls.isEmpty() ? QString() : id_[cls]);
        id_[name] = user.id;
        tokens_[name] = user.accessToken;
        // grantRole() returns nothing, so the id of the row it made is read back by user and
        // school.
        const HttpReply row = serviceRequest("GET",
                                             QStringLiteral("/rest/v1/user_roles?select=id&user_id=eq.") + user.id +
                                                 QStringLiteral("&school_id=eq.") + id_[school]);
        id_["r_" + name] = row.json().toArray().at(0).toObject().value(QStringLiteral("id")).toString();
        // Holds the three columns that the user_roles cases change; a case that changes another
        // needs it here too. The null class_id is written out so that the PATCH clears a class set
        // by a case.
        roles_.insert(id_["r_" + name],
                      QJsonObject{{"role", role},
                                  {"class_id", cls.isEmpty() ? QJsonValue() : QJsonValue(id_[cls])},
                                  {"is_active", true}});
    }

    // Here school and cls are names in the world, but family is already an id, or empty for a
    // child without one. The last name is what the filters on embedded rows tell children apart
    // by.
    QString child(const QString &school, const QString &cls, const QString &lastName, const QString &family)
    {
        QJsonObject row{{"school_id", id_[school]},
                        {"class_id", id_[cls]},
                        {"first_name", "Kim"},
                        {"last_name", lastName},
                        {"date_of_birth", "2022-01-01"}};
        if (!family.isEmpty())
            row.insert("family_id", family);
        return insertRow("children", row);
    }

    QHash<QString, QString> id_;
    QHash<QString, QString> tokens_;
    // Keyed by the id of the role row and not by the account's name, as reset() puts the key
    // straight into its filter.
    QHash<QString, QJsonObject> roles_;
};

// A 200 with [] is a refusal: a PATCH on a row that a rule keeps from the caller matches nothing
// and still succeeds. A 2xx with an empty body or a single value counts as allowed.
bool allowed(const HttpReply &reply)
{
    if (reply.status < 200 || reply.status >= 300)
        return false;
    const QJsonValue json = reply.json();
    return !json.isArray() || !json.toArray().isEmpty();
}

void check(const World &world, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.method + " " + world.fill(c.path).toStdString() + " " +
                     world.fill(c.body).toStdString());
        const HttpReply reply = world.run(c);
        // allowed() takes a 500 for a refusal like any other error, so without this line a server
        // error would pass a Refused case.
        EXPECT_LT(reply.status, 500) << reply.body.toStdString();
        EXPECT_EQ(allowed(reply), c.expect == Allowed) << reply.status << " " << reply.body.toStdString();
        // Tells refusals apart where the table asks for it: 403 for a caller without the right,
        // 409 for a row that others still hang on.
        if (c.status) {
            EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        }
        world.reset();
    }
}

int count(const QString &query)
{
    return int(serviceRequest("GET", "/rest/v1/" + query).json().toArray().size());
}

TEST(ScreenRules, RoleTableActionAllowedOrRefused)
{
    const World world;
    // Order matters where rows are not put back: reset() restores no fees or families. The refused
    // delete of FE2 by headA comes before the allowed one by adminA; the other way round the fee
    // would be gone and the refusal would prove nothing.
    check(
        world,
        {
            // Thread participants: the creator or a manager adds staff or the child's guardians.
            {"t1", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{t1}"})", Allowed},
            {"t1", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{p1}"})", Allowed},
            {"t1", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{p2}"})", Refused},
            {"t2", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{p2}"})", Refused},
            {"t2", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{t2}"})", Refused},
            {"adminA", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{headA}"})", Allowed},
            {"adminA", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{p2}"})", Refused},
            {"adminB", "POST", "message_thread_participants", R"({"thread_id":"{T1}","user_id":"{adminB}"})", Refused},
            {"p1", "GET", "messages?thread_id=eq.{T1}", "", Allowed},
            {"p2", "GET", "messages?thread_id=eq.{T1}", "", Refused},

            // Families: headmasters create from a child's profile and keep the codes; the rest is the managers'.
            {"headA", "POST", "families", R"({"school_id":"{A}","display_name":"Dlamini Family"})", Allowed},
            {"t1", "POST", "families", R"({"school_id":"{A}","display_name":"Teacher Family"})", Refused},
            {"headA", "PATCH", "families?id=eq.{F1}", R"({"debtor_code":"HM-0001"})", Allowed},
            {"headA", "PATCH", "families?id=eq.{F1}", R"({"display_name":"Renamed"})", Refused},
            {"headA", "PATCH", "families?id=eq.{F1}", R"({"notes":"moved"})", Refused},
            {"adminA", "PATCH", "families?id=eq.{F1}", R"({"display_name":"Naidoo-Pillay Family"})", Allowed},
            {"headA", "POST", "rpc/regenerate_family_code", R"({"p_family_id":"{F1}"})", Allowed},
            {"t1", "POST", "rpc/regenerate_family_code", R"({"p_family_id":"{F1}"})", Refused, 403},
            {"adminB", "POST", "rpc/regenerate_family_code", R"({"p_family_id":"{F1}"})", Refused, 403},

            // Fees: only a fee without lines goes; lines and payments never go with it.
            {"adminA", "DELETE", "fees?id=eq.{FE1}", "", Refused},
            {"headA", "DELETE", "fees?id=eq.{FE2}", "", Refused},
            {"adminA", "DELETE", "fees?id=eq.{FE2}", "", Allowed},
            {"service", "DELETE", "fees?id=eq.{FE1}", "", Refused, 409},
            {"service", "DELETE", "fee_assignments?id=eq.{FA1}", "", Refused, 409},

            // Access helpers are no endpoints.
            {"anon", "POST", "rpc/child_school", R"({"p_child":"{kB}"})", Refused},
            {"t1", "POST", "rpc/fee_assignment_school", R"({"p_assignment":"{FA1}"})", Refused},
            {"adminB", "POST", "rpc/is_member", R"({"p_school":"{A}"})", Refused},

            // Role rows: the staff screen's changes, within the ranks.
            {"headA", "PATCH", "user_roles?id=eq.{r_headA}", R"({"role":"admin","class_id":null})", Refused},
            {"headA", "PATCH", "user_roles?id=eq.{r_t1}", R"({"role":"admin","class_id":null})", Refused},
            {"headA", "PATCH", "user_roles?id=eq.{r_p1}", R"({"role":"teacher","class_id":null})", Refused},
            {"headA", "PATCH", "user_roles?id=eq.{r_adminA}", R"({"is_active":false})", Refused},
            {"headA", "PATCH", "user_roles?id=eq.{r_t1}", R"({"role":"teacher","class_id":"{A2}"})", Allowed},
            {"headA", "PATCH", "user_roles?id=eq.{r_t1}", R"({"role":"temp_teacher","class_id":"{A1}"})", Allowed},
            {"headA", "PATCH", "user_roles?id=eq.{r_t2}", R"({"is_active":false})", Allowed},
            {"headA", "PATCH", "user_roles?id=eq.{r_t2}", R"({"is_active":true})", Allowed},
            {"adminA", "PATCH", "user_roles?id=eq.{r_adminA}", R"({"role":"headmaster","class_id":null})", Refused},
            {"adminA", "PATCH", "user_roles?id=eq.{r_p1}", R"({"role":"teacher","class_id":null})", Refused},
            {"adminA", "PATCH", "user_roles?id=eq.{r_headA}", R"({"role":"admin","class_id":null})", Allowed},
            {"adminA", "PATCH", "user_roles?id=eq.{r_admin2A}", R"({"role":"headmaster","class_id":null})", Allowed},
            {"adminA", "PATCH", "user_roles?id=eq.{r_admin2A}", R"({"is_active":false})", Allowed},
            {"adminB", "PATCH", "user_roles?id=eq.{r_adminB}", R"({"is_active":false})", Refused},
        });

    // Nothing refused was written anyway.
    EXPECT_EQ(count("message_thread_participants?thread_id=eq." + world.id("T1")), 3);
    EXPECT_EQ(count("families?display_name=eq.Renamed&id=eq." + world.id("F1")), 0);
    // Both FE1 and FA1 were tried for deletion, even with the service key. A delete that cascaded
    // from the fee would show here and in the payments below.
    EXPECT_EQ(count("fee_assignments?id=eq." + world.id("FA1")), 1);
    EXPECT_EQ(count("payments?fee_assignment_id=eq." + world.id("FA1")), 2);
    EXPECT_EQ(count("user_roles?role=eq.parent&id=eq." + world.id("r_p1")), 1);
    EXPECT_EQ(count("user_roles?role=eq.admin&is_active=eq.true&id=eq." + world.id("r_adminB")), 1);
}

// A filter on embedded rows sees the rows the caller may read and no others:
// with !inner it cannot tell a caller whether rows hidden from it exist.
TEST(ScreenRules, FiltersOnEmbeddedRowsSeeOnlyTheCallersRows)
{
    const World world;
    // An inner embed drops a parent with no matching embedded row, so rows the caller cannot read
    // lead to an empty array, which allowed() takes as refused. Asking for Smith leaves p1 no
    // class, as k2 is hidden, while adminA gets A2.
    check(world,
          {
              // p1 is Kim Naidoo's guardian; Kim Smith, in A2, is hidden from p1.
              {"p1", "GET", "classes?select=id,children!inner(id)&children.last_name=eq.Naidoo", "", Allowed},
              {"p1", "GET", "classes?select=id,children!inner(id)&children.last_name=eq.Smith", "", Refused},
              {"adminA", "GET", "classes?select=id,children!inner(id)&children.last_name=eq.Smith", "", Allowed},
              {"adminB", "GET", "classes?select=id,children!inner(id)&children.last_name=eq.Naidoo", "", Refused},
              // To-one: a child's class of another school.
              {"adminA", "GET", "children?select=id,classes!inner(id)&classes.id=eq.{A1}", "", Allowed},
              {"adminB", "GET", "children?select=id,classes!inner(id)&classes.id=eq.{A1}", "", Refused},
              // Rows whose table the caller reads nothing of.
              {"adminA", "GET", "message_threads?select=id,messages!inner(id)&messages.body=eq.Slept%20well", "",
               Allowed},
              {"p2", "GET", "message_threads?select=id,messages!inner(id)&messages.body=eq.Slept%20well", "", Refused},
              {"headA", "GET", "fees?select=id,fee_assignments!inner(id)&fee_assignments.final_amount=eq.100", "",
               Allowed},
              {"t1", "GET", "classes?select=id,children!inner(id,fee_assignments!inner(id))", "", Refused},
              {"t1", "GET",
               "classes?select=id,children!inner(id,fee_assignments!inner(id))&children.fee_assignments.final_amount="
               "eq.100",
               "", Refused},
              {"adminA", "GET",
               "classes?select=id,children!inner(id,fee_assignments!inner(id))&children.fee_assignments.final_amount="
               "eq.100",
               "", Allowed},
              // Without !inner the parents stay; the embedded rows are the caller's only.
              {"t1", "GET",
               "classes?select=id,children(id,fee_assignments(id))&children.fee_assignments.final_amount=eq.100&"
               "id=eq.{A1}",
               "", Allowed},
          });
    // For answers whose content matters, which allowed() does not look at. Writing the parsed JSON
    // out again in compact form keeps the server's spacing out of the comparison. An error reply
    // gives "[]", which equals neither expected text.
    const auto embedded = [&](const char *role, const QString &path) {
        const HttpReply r = requestAs(world.token(QString::fromLatin1(role)), "GET", "/rest/v1/" + path, {}, {});
        return QString::fromUtf8(QJsonDocument(r.json().toArray()).toJson(QJsonDocument::Compact));
    };
    // The filter on id keeps one class and A1 has one child, k1, so the two answers can differ
    // only in the fee lines.
    const QString lines = "classes?select=children(fee_assignments(id))&children.fee_assignments.final_amount=eq.100&"
                          "id=eq." +
        world.id("A1");
    EXPECT_EQ(embedded("t1", lines), R"([{"children":[{"fee_assignments":[]}]}])");
    EXPECT_EQ(embedded("adminA", lines),
              R"([{"children":[{"fee_assignments":[{"id":")" + world.id("FA1") + R"("}]}]}])");
}

TEST(ScreenRules, OnlyTheApplicationsProceduresAreCallable)
{
    // Asks the database catalogue, so a new function that either role can execute shows up without
    // a case of its own. The double backslash reaches SQL as an escaped, literal underscore, so
    // only names beginning with zt_ are skipped.
    const QList<QStringList> rows = adminQuery(
        QStringLiteral("select p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                       "where n.nspname = 'public' and p.prokind = 'f' and p.proname not like 'zt\\_%' "
                       "and (has_function_privilege('anon', p.oid, 'execute') "
                       "     or has_function_privilege('authenticated', p.oid, 'execute')) "
                       "order by 1"));
    QStringList callable;
    for (const QStringList &row : rows)
        callable << row.first();
    // Compared in order with the sorted query result, so a new endpoint goes in at its
    // alphabetical place.
    const QStringList endpoints{"change_days",
                                "delete_parent_and_unlink",
                                "generate_invite_code",
                                "generate_staff_invite_code",
                                "redeem_staff_invite_code",
                                "regenerate_family_code",
                                "set_school_setting"};
    EXPECT_EQ(callable, endpoints);
}

TEST(ScreenRules, PhotoUploadTagsTheTeachersChildrenWithAShortCaption)
{
    const World world;
    struct Upload {
        const char *name;
        const char *role;
        QStringList children;
        qsizetype captionChars;
        int status;
    };
    // Every upload goes to class A1. k1 is in A1 and k2 in A2, so the third row shows that one
    // child outside t1's class refuses the whole upload. The last two rows place the caption
    // bound: 2000 characters pass, 5242880 do not.
    const Upload uploads[] = {
        {"own class", "t1", {"k1"}, 20, 200},
        {"child of another class", "t1", {"k2"}, 20, 403},
        {"own and another class", "t1", {"k1", "k2"}, 20, 403},
        {"headmaster tags any class", "headA", {"k1", "k2"}, 20, 200},
        {"caption at the bound", "t1", {"k1"}, 2000, 200},
        {"five megabyte caption", "t1", {"k1"}, 5 * 1024 * 1024, 400},
    };
    const QString file = QString::fromLatin1(jpeg().toBase64());
    for (const Upload &u : uploads) {
        SCOPED_TRACE(u.name);
        QJsonArray children;
        for (const QString &c : u.children)
            children.append(world.id(c));
        // The user is known by the token in the body, since the Authorization header below carries
        // the publishable key.
        const QJsonObject body{{"action", "upload"},           {"user_token", world.token(QString::fromLatin1(u.role))},
                               {"file_base64", file},          {"file_ext", "jpg"},
                               {"content_type", "image/jpeg"}, {"school_id", world.id("A")},
                               {"class_id", world.id("A1")},   {"caption", QString(u.captionChars, u'a')},
                               {"child_ids", children},        {"is_class_photo", false}};
        const HttpReply reply = requestAs(backend().publishableKey, "POST", QStringLiteral("/functions/v1/photos"),
                                          compact(body));
        EXPECT_EQ(reply.status, u.status) << reply.body.toStdString();
    }
    // Three of the six uploads answer 200, so three rows also show that a refused one left nothing
    // behind.
    EXPECT_EQ(count("photos?school_id=eq." + world.id("A")), 3);
}

} // namespace
