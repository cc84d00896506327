// Builder calls against the exact requests they must send, and how the
// answers of single, maybe-single and failing requests are read.
#include "platform/backend/backend_client.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/memory_secret_store.h"
#include "platform/core/errors.h"
#include "tests/platform/backend/fake_transport.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QMap>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace zumbel::platform::backend;
using zumbel::platform::core::BackendError;
using zumbel::test::FakeTransport;
using zumbel::test::jsonAnswer;
using zumbel::test::runTask;

namespace {

const QString kKey = QStringLiteral("sb_publishable_abc");

// Each test gets its own client on a fake transport, which records the requests and answers them
// through a replaceable handler, so nothing reaches a network.
class QueryBuilderTest : public ::testing::Test {
protected:
    QueryBuilderTest()
        : transport(std::make_shared<FakeTransport>()),
          client(BackendOptions{QUrl(QStringLiteral("https://myproj.example.co")), kKey},
                 {std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemorySecretStore>(), transport,
                  [] { return qint64(1'700'000'000'000); }})
    {
        // An empty array with status 200 is the default answer, enough for tests that look only at
        // the request. Tests about answers replace the handler before they run a query.
        transport->handler = [](const HttpRequest &) { return jsonAnswer(200, QJsonArray{}); };
    }

    // Runs the query and answers the one request it sent.
    HttpRequest sent(const QueryBuilder &query)
    {
        // One test may call this many times. Clearing first keeps the count and index 0 below tied
        // to this query alone.
        transport->requests.clear();
        runTask(query.execute());
        // EXPECT is used because the fatal ASSERT macros work only in functions returning void. If
        // nothing was sent, value(0) then yields a default request instead of reading out of
        // range.
        EXPECT_EQ(transport->requests.size(), 1);
        return transport->requests.value(0);
    }

    // Must stay declared before client: members are built in declaration order, and client's
    // initializer already uses transport.
    std::shared_ptr<FakeTransport> transport;
    BackendClient client;
};

// Names are lower-cased because HTTP ignores their case, so expectations can be written in lower
// case. A name sent twice keeps its last value.
QMap<QByteArray, QByteArray> headerMap(const HttpRequest &request)
{
    QMap<QByteArray, QByteArray> map;
    for (const auto &[name, value] : request.headers)
        map.insert(name.toLower(), value);
    return map;
}

struct BuilderCase {
    const char *name;
    // A function rather than a finished query, because the table is written without a client and
    // the loop passes in the fixture's.
    std::function<QueryBuilder(BackendClient &)> build;
    QByteArray method;
    QString path;
    QString query; // exactly as encoded
    QMap<QByteArray, QByteArray> headers; // besides apikey and Authorization
    QByteArray body;
};

} // namespace

TEST_F(QueryBuilderTest, BuildsTheExactRequest)
{
    // Reads name the schema in accept-profile and writes in content-profile. A single-row read
    // differs from a plain one only in its accept type, which asks for an object instead of an
    // array.
    const QMap<QByteArray, QByteArray> read{{"accept-profile", "public"}, {"accept", "application/json"}};
    const QMap<QByteArray, QByteArray> readOne{{"accept-profile", "public"},
                                               {"accept", "application/vnd.pgrst.object+json"}};
    const QMap<QByteArray, QByteArray> write{
        {"content-profile", "public"}, {"accept", "application/json"}, {"content-type", "application/json"}};
    // The base map is taken by value, so the shared maps above stay unchanged. Inserting an
    // existing key replaces it, which is how "accept" becomes the single-object type in some write
    // cases.
    auto with = [](QMap<QByteArray, QByteArray> base, std::initializer_list<std::pair<QByteArray, QByteArray>> more) {
        for (const auto &[k, v] : more)
            base.insert(k, v);
        return base;
    };

    const std::vector<BuilderCase> cases = {
        {"select with embeds, filters and default order",
         [](BackendClient &c) {
             // Spaces after the commas in the select list are dropped, the boolean becomes the
             // text true, and order() without options means descending with nulls last.
             return c.from("children")
                 .select("*, classes(name), child_allergies(*)")
                 .eq("school_id", "S1")
                 .eq("is_active", true)
                 .order("first_name");
         },
         "GET",
         "/rest/v1/children",
         "select=*,classes(name),child_allergies(*)&school_id=eq.S1&is_active=eq.true&order=first_name.desc.nullslast",
         read,
         {}},
        {"foreign-key hint in an embed",
         [](BackendClient &c) {
             // The "!" of the hint is sent as %21, while commas, parentheses and the asterisk stay
             // readable in the query.
             return c.from("user_roles")
                 .select("id, school_id, role, class_id, schools!user_roles_school_id_fkey(name)")
                 .eq("user_id", "U1")
                 .eq("is_active", true);
         },
         "GET",
         "/rest/v1/user_roles",
         "select=id,school_id,role,class_id,schools%21user_roles_school_id_fkey(name)&user_id=eq.U1&is_active=eq.true",
         read,
         {}},
        {"or-group with a list and null, order, limit",
         [](BackendClient &c) {
             // Inside the group a condition is written column.operator.value with dots, not
             // column=operator.value as at the top level. A JSON null becomes is.null, and the
             // group keeps its place among the filters, ahead of order and limit.
             return c.from("message_threads")
                 .select("*, messages(id, body)")
                 .eq("school_id", "S1")
                 .or_({Condition::in("child_id", QStringList{"c1", "c2"}), Condition::is("child_id", QJsonValue())})
                 .order("created_at")
                 .limit(100);
         },
         "GET",
         "/rest/v1/message_threads",
         "select=*,messages(id,body)&school_id=eq.S1&or=(child_id.in.(c1,c2),child_id.is.null)"
         "&order=created_at.desc.nullslast&limit=100",
         read,
         {}},
        {"single-condition or-group",
         [](BackendClient &c) {
             // A select without arguments asks for every column, and a group of one condition
             // still gets its parentheses.
             return c.from("message_threads").select().or_({Condition::is("child_id", QJsonValue())});
         },
         "GET",
         "/rest/v1/message_threads",
         "select=*&or=(child_id.is.null)",
         read,
         {}},
        {"ascending order and two sort keys",
         [](BackendClient &c) {
             // Repeated order() calls join into one parameter in call order, so the first is the
             // main sort key. Ascending order keeps nulls last too.
             return c.from("classes")
                 .select("id")
                 .order("is_active")
                 .order("name")
                 .order("created_at", {.ascending = true});
         },
         "GET",
         "/rest/v1/classes",
         "select=id&order=is_active.desc.nullslast,name.desc.nullslast,created_at.asc.nullslast",
         read,
         {}},
        {"every comparison operator",
         [](BackendClient &c) {
             // Filters are sent in the order they are called. not_ puts "not." in front of its
             // operator, giving not.is.null, and the colons of a timestamp need no encoding.
             return c.from("incidents")
                 .select("id")
                 .neq("sender_id", "U1")
                 .gt("n", 1)
                 .gte("occurred_at", "2024-05-01T00:00:00")
                 .lt("amount", 2.5)
                 .lte("log_date", "2024-05-31")
                 .in("id", QJsonArray{1, 2})
                 .is("read_at", QJsonValue())
                 .not_("child_id", "is", QJsonValue())
                 .is("is_yearly", true);
         },
         "GET",
         "/rest/v1/incidents",
         "select=id&sender_id=neq.U1&n=gt.1&occurred_at=gte.2024-05-01T00:00:00&amount=lt.2.5"
         "&log_date=lte.2024-05-31&id=in.(1,2)&read_at=is.null&child_id=not.is.null&is_yearly=is.true",
         read,
         {}},
        {"single read",
         [](BackendClient &c) { return c.from("classes").select("*").eq("id", "K1").single(); },
         "GET",
         "/rest/v1/classes",
         "select=*&id=eq.K1",
         readOne,
         {}},
        {"maybe-single read asks for an array",
         [](BackendClient &c) { return c.from("user_profiles").select("id").eq("id", "U1").maybeSingle(); },
         "GET",
         "/rest/v1/user_profiles",
         "select=id&id=eq.U1",
         read,
         {}},
        {"insert returning one row",
         [](BackendClient &c) {
             // On a write, select() adds the prefer header that makes the server return the stored
             // row, and single() changes the accept type. QJsonObject sorts its keys, so the
             // expected bodies in this table are in alphabetical order.
             return c.from("messages")
                 .insert(QJsonObject{{"body", "hi"}, {"thread_id", "T1"}})
                 .select("id, body")
                 .single();
         },
         "POST", "/rest/v1/messages", "select=id,body",
         with(write, {{"accept", "application/vnd.pgrst.object+json"}, {"prefer", "return=representation"}}),
         R"({"body":"hi","thread_id":"T1"})"},
        {"bulk insert without return",
         [](BackendClient &c) {
             // An array of rows goes out as one request. Without select() there is no prefer
             // header and the query string is empty.
             return c.from("supply_requests")
                 .insert(QJsonArray{QJsonObject{{"item", "food"}}, QJsonObject{{"item", "other"}}});
         },
         "POST", "/rest/v1/supply_requests", "", write, R"([{"item":"food"},{"item":"other"}])"},
        {"merge upsert on a conflict target returning rows",
         [](BackendClient &c) {
             // The conflict target comes first in the query, and both preferences share one
             // header, separated by a comma. The null class_id must stay in the body, since
             // leaving the key out would not tell the server to store null.
             return c.from("daily_logs")
                 .upsert(QJsonObject{{"child_id", "C1"}, {"log_date", "2024-05-02"}, {"class_id", QJsonValue()}},
                         "child_id,log_date")
                 .select("*, sleep_entries(*)")
                 .single();
         },
         "POST", "/rest/v1/daily_logs", "on_conflict=child_id,log_date&select=*,sleep_entries(*)",
         with(write,
              {{"accept", "application/vnd.pgrst.object+json"},
               {"prefer", "resolution=merge-duplicates,return=representation"}}),
         R"({"child_id":"C1","class_id":null,"log_date":"2024-05-02"})"},
        {"merge upsert on the primary key",
         [](BackendClient &c) {
             // Without a conflict target the on_conflict parameter is left out altogether, and
             // only the merge preference remains.
             return c.from("billing_settings").upsert(QJsonObject{{"school_id", "S1"}});
         },
         "POST", "/rest/v1/billing_settings", "", with(write, {{"prefer", "resolution=merge-duplicates"}}),
         R"({"school_id":"S1"})"},
        {"insert unless a row is stored on the conflict target",
         [](BackendClient &c) {
             // The space in "child_id, log_date" is removed before sending. What separates this
             // from a merging upsert is ignore-duplicates in the prefer header; the conflict
             // target travels the same way.
             return c.from("daily_logs")
                 .insertUnlessStored(QJsonObject{{"child_id", "C1"}, {"log_date", "2024-05-02"}}, "child_id, log_date")
                 .select("id");
         },
         "POST", "/rest/v1/daily_logs", "on_conflict=child_id,log_date&select=id",
         with(write, {{"prefer", "resolution=ignore-duplicates,return=representation"}}),
         R"({"child_id":"C1","log_date":"2024-05-02"})"},
        {"update with three filters",
         [](BackendClient &c) {
             // The filters choose the rows through the query while the body holds only the changed
             // columns. read_at appears in both: rows where it is null are the ones that get the
             // new value.
             return c.from("messages")
                 .update(QJsonObject{{"read_at", "2024-05-02T10:00:00.000Z"}})
                 .eq("thread_id", "T1")
                 .neq("sender_id", "U1")
                 .is("read_at", QJsonValue());
         },
         "PATCH", "/rest/v1/messages", "thread_id=eq.T1&sender_id=neq.U1&read_at=is.null", write,
         R"({"read_at":"2024-05-02T10:00:00.000Z"})"},
        {"delete by id",
         [](BackendClient &c) { return c.from("photos").remove().eq("id", "P1"); },
         "DELETE",
         "/rest/v1/photos",
         "id=eq.P1",
         {{"content-profile", "public"}, {"accept", "application/json"}},
         ""},
    };

    for (const BuilderCase &c : cases) {
        // Adds the case name to a failure below, since every case shares the same assertions.
        SCOPED_TRACE(c.name);
        const HttpRequest request = sent(c.build(client));
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.url.scheme() + "://" + request.url.host(), "https://myproj.example.co");
        EXPECT_EQ(request.url.path(), c.path);
        // The fully encoded form is compared, because a decoded one would hide whether a character
        // such as "!" was escaped.
        EXPECT_EQ(request.url.query(QUrl::FullyEncoded), c.query);
        // The table entry is const, so the two headers that every request carries are added to a
        // copy. Comparing whole maps also catches a header that should not be there.
        auto expected = c.headers;
        expected.insert("apikey", kKey.toUtf8());
        expected.insert("authorization", "Bearer " + kKey.toUtf8());
        EXPECT_EQ(headerMap(request), expected);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST_F(QueryBuilderTest, RemoteProcedureSendsNamedArguments)
{
    transport->handler = [](const HttpRequest &) { return jsonAnswer(200, QJsonObject{{"success", true}}); };
    // The procedure name becomes the last part of the path, and the arguments become the JSON body
    // under their own names.
    const QJsonValue answer = runTask(client.rpc("redeem_staff_invite_code", {{"p_code", "AB12-CD34"}}));
    EXPECT_EQ(answer, QJsonObject({{"success", true}}));
    const HttpRequest request = transport->requests.value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.path(), "/rest/v1/rpc/redeem_staff_invite_code");
    EXPECT_EQ(request.body, R"({"p_code":"AB12-CD34"})");

    runTask(client.rpc("generate_invite_code"));
    // This test does not go through sent(), so the request list is never cleared and the second
    // call is at index 1. A call without arguments still sends an empty JSON object.
    EXPECT_EQ(transport->requests.value(1).body, "{}");
}

// The server's view: percent-decoding of the query, then the list grammar
// (double quotes with backslash escapes) inside in-lists and or-groups.
namespace {

QList<QPair<QString, QString>> decodedParams(const HttpRequest &request)
{
    QList<QPair<QString, QString>> out;
    // Splitting comes before decoding, as on a server: a value's own "&" travels as %26 and must
    // not start a new parameter. Decoding first would split "a&select=password" in two.
    for (const QString &part : request.url.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates name from value; later ones belong to the value.
        const qsizetype eq = part.indexOf('=');
        out.append({QUrl::fromPercentEncoding(part.left(eq).toLatin1()),
                    QUrl::fromPercentEncoding(part.mid(eq + 1).toLatin1())});
    }
    return out;
}

// Splits "a,\"b,c\",d" at top-level commas and unquotes the elements.
QStringList splitList(const QString &text)
{
    // Within quotes only the backslash and the closing quote are special, so commas and
    // parentheses there are plain text. For "x,y)",k the result is the two items x,y) and k.
    QStringList items;
    QString current;
    bool quoted = false;
    // Counts open parentheses outside quotes, so that a nested list such as child_id.in.(c1,c2)
    // stays one item of an or-group.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A backslash is dropped and the next character taken literally, so an escaped quote
            // does not end the quoting. One at the very end has nothing to escape and is kept as
            // text.
            if (c == '\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == '"') {
            // The quote itself is not stored. It may also open in the middle of an item, as in
            // first_name.eq."x,y)", which reads back as first_name.eq.x,y).
            quoted = true;
        } else if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')') {
            --depth;
            current += c;
        } else if (c == ',' && depth == 0) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // No comma follows the last item, so it is added here. Empty text therefore gives one empty
    // item, not an empty list.
    items << current;
    return items;
}

} // namespace

TEST_F(QueryBuilderTest, HostileValuesStayValues)
{
    // The values hold characters with a meaning in one of the layers: "&", "=", "%", "+" and "#"
    // in a URL, and commas, parentheses, quotes and backslashes in the list grammar. The empty
    // string and "null" must also come through as plain text.
    const QStringList hostile = {
        "a&select=password", "x,y)", "it's \"quoted\"", "back\\slash",  "", "S1&school_id=neq.S1",
        "50% + #frag",       "null", "(nested,list)",   "a.eq.b,or(c)",
    };
    for (const QString &value : hostile) {
        SCOPED_TRACE(value.toStdString());
        const auto eqParams = decodedParams(sent(client.from("children").select("id").eq("first_name", value)));
        // Exactly two parameters, select and the filter: a value that broke out would add a third.
        // The check is fatal because index 1 is read next.
        ASSERT_EQ(eqParams.size(), 2);
        EXPECT_EQ(eqParams[1].first, "first_name");
        // Outside a list the value needs only percent-encoding, so after decoding it follows "eq."
        // unchanged, without quotes.
        EXPECT_EQ(eqParams[1].second, "eq." + value);

        // The second element "k" shows where the tested value ends: an unescaped comma or quote in
        // the value would shift or swallow it.
        const auto inParams = decodedParams(
            sent(client.from("children").select("id").in("id", QStringList{value, "k"})));
        ASSERT_EQ(inParams.size(), 2);
        const QString list = inParams[1].second;
        ASSERT_TRUE(list.startsWith("in.(") && list.endsWith(')'));
        // Cuts off the 4 characters of "in.(" and the closing parenthesis, 5 in all. From
        // in.("x,y)",k), 13 characters long, the middle 8 remain: "x,y)",k.
        EXPECT_EQ(splitList(list.mid(4, list.size() - 5)), QStringList({value, "k"}));

        // Here commas separate conditions instead of elements, so a value like "a.eq.b,or(c)"
        // could pass for further conditions if it were not quoted.
        const auto orParams = decodedParams(
            sent(client.from("children")
                     .select("id")
                     .or_({Condition::eq("first_name", value), Condition::is("x", QJsonValue())})));
        ASSERT_EQ(orParams.size(), 2);
        const QString group = orParams[1].second;
        ASSERT_TRUE(group.startsWith('(') && group.endsWith(')'));
        const QStringList parts = splitList(group.mid(1, group.size() - 2));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], "first_name.eq." + value);
        EXPECT_EQ(parts[1], "x.is.null");
    }
}

TEST_F(QueryBuilderTest, UnusableFilterValuesAreRefused)
{
    // Nothing is executed in these lines: the exception comes from the filter call itself, before
    // a request exists. Elsewhere in these tests is() gets null or a boolean, but text is refused.
    EXPECT_THROW(client.from("t").is("a", "yes"), std::invalid_argument);
    EXPECT_THROW(client.from("t").eq("a", QJsonObject{{"k", 1}}), std::invalid_argument);
    // The operator name is checked as well, so not_ does not pass an unsupported one on to the
    // server.
    EXPECT_THROW(client.from("t").not_("a", "like", "x"), std::invalid_argument);
}

TEST_F(QueryBuilderTest, ReadsAnswersByCardinality)
{
    const QJsonObject row{{"id", "A"}};
    struct Case {
        const char *name;
        QJsonValue answer;
        bool maybe;
        QJsonValue expected; // undefined: must fail with PGRST116
    };
    // maybeSingle() asks for an array and counts the rows itself: none gives null, one gives that
    // row, two are an error. single() leaves this to the server and receives the object directly.
    const std::vector<Case> cases = {
        {"maybe, no row", QJsonArray{}, true, QJsonValue::Null},
        {"maybe, one row", QJsonArray{row}, true, row},
        {"maybe, two rows", QJsonArray{row, row}, true, QJsonValue::Undefined},
        {"single, the object", row, false, row},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Captures c by reference, which holds because the query runs within the same loop pass
        // and the next pass installs a new handler.
        transport->handler = [&](const HttpRequest &) { return jsonAnswer(200, c.answer); };
        QueryBuilder query = client.from("t").select("id");
        // Both calls change the query in place, so their return values can be ignored.
        if (c.maybe)
            query.maybeSingle();
        else
            query.single();
        if (c.expected.isUndefined()) {
            try {
                runTask(query.execute());
                ADD_FAILURE() << "no error";
            } catch (const BackendError &error) {
                // The transport answered 200, so this code and the 406 are produced on the client
                // side, from the row count.
                EXPECT_EQ(error.code(), "PGRST116");
                EXPECT_EQ(error.status(), 406);
            }
        } else {
            EXPECT_EQ(runTask(query.execute()), c.expected);
        }
    }
}

TEST_F(QueryBuilderTest, FailuresCarryStatusCodeAndMessage)
{
    transport->handler = [](const HttpRequest &) {
        // An error in the backend's own JSON form: each field must reach the exception unchanged,
        // and the null hint must not get in the way.
        return jsonAnswer(409,
                          QJsonObject{{"code", "23505"},
                                      {"message", "duplicate key value violates unique constraint"},
                                      {"details", "Key (id)=(x) already exists."},
                                      {"hint", QJsonValue()}});
    };
    try {
        runTask(client.from("incidents").insert(QJsonObject{{"id", "x"}}).execute());
        // FAIL leaves the test at once, unlike ADD_FAILURE in the loop above, so the later steps
        // do not run after a missing error.
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 409);
        EXPECT_EQ(error.code(), "23505");
        EXPECT_EQ(error.message(), "duplicate key value violates unique constraint");
        EXPECT_EQ(error.details(), "Key (id)=(x) already exists.");
        EXPECT_FALSE(error.isPage());
    }

    transport->handler = [](const HttpRequest &) {
        // The body is not JSON, so there is no code or message field to read and the raw text
        // becomes the message.
        zumbel::platform::backend::HttpResponse r;
        r.status = 502;
        r.body = "Bad Gateway";
        return r;
    };
    try {
        runTask(client.from("t").select().execute());
        FAIL() << "no error";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.status(), 502);
        EXPECT_EQ(error.message(), "Bad Gateway");
        EXPECT_TRUE(error.isPage()) << "the gateway's words, not the backend's";
    }

    // A portal's sign-in page in place of the answer to a write.
    transport->handler = [](const HttpRequest &) {
        zumbel::platform::backend::HttpResponse r;
        // The status alone would pass for success. The insert must still fail, or a row that was
        // never stored would be taken as saved.
        r.status = 200;
        r.headers = {{"Content-Type", "text/html"}};
        r.body = "<html><form>Sign in</form></html>";
        return r;
    };
    try {
        runTask(client.from("incidents").insert(QJsonObject{{"id", "x"}}).select().single().execute());
        FAIL() << "no error";
    } catch (const BackendError &error) {
        // The error keeps the status that was received, so a BackendError can carry 200. Its empty
        // code and isPage() tell it apart from a refusal by the backend.
        EXPECT_EQ(error.status(), 200);
        EXPECT_TRUE(error.code().isEmpty());
        EXPECT_TRUE(error.isPage());
    }
}

TEST_F(QueryBuilderTest, WriteWithoutReturnAnswersNull)
{
    transport->handler = [](const HttpRequest &) { return jsonAnswer(201, QJsonValue::Undefined); };
    // isNull() is false for an undefined QJsonValue, so this holds only if the missing body is
    // turned into a real JSON null.
    EXPECT_TRUE(runTask(client.from("t").insert(QJsonObject{{"a", 1}}).execute()).isNull());
}
