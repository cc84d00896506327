// The REST translation against a running backend: each query feature on the
// zt_* fixture tables, with rows of one test's own "run".
#include "tests/backend/support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zumbel::test;

namespace {

// Takes arrays and objects. Anything else, a plain string for instance, becomes an empty object
// and is sent as {}.
QByteArray js(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// A row without the key adds an empty string, so the list keeps the row count. A value that is not
// an array, such as an error object, gives an empty list.
QStringList names(const QJsonValue &rows, const QString &key = QStringLiteral("name"))
{
    QStringList out;
    for (const QJsonValue &r : rows.toArray())
        out << r.toObject().value(key).toString();
    return out;
}

// Builds a small library for each test: four authors, two books by Ada, two reviews of First. The
// inserts must run in that order, because books refer to author ids and reviews to book ids
// returned by the earlier replies. Rows are not removed afterwards; tests stay apart through their
// run value.
class RestTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        run = uniqueName(QStringLiteral("run"));
        // Four authors with nulls in the ordered and filtered columns.
        const QJsonArray authors{QJsonObject{{"run", run},
                                             {"name", "Ada"},
                                             {"born", "1990-01-02"},
                                             {"rating", 4.5},
                                             {"books_count", 3},
                                             {"active", true}},
                                 QJsonObject{{"run", run},
                                             {"name", "Bo"},
                                             {"born", QJsonValue()},
                                             {"rating", 2},
                                             {"books_count", 0},
                                             {"active", false}},
                                 QJsonObject{{"run", run},
                                             {"name", "Cy, Jr."},
                                             {"born", "1985-05-05"},
                                             {"rating", QJsonValue()},
                                             {"books_count", 7},
                                             {"active", true}},
                                 QJsonObject{{"run", run},
                                             {"name", "Di"},
                                             {"born", "2001-12-31"},
                                             {"rating", 3.25},
                                             {"books_count", QJsonValue()},
                                             {"active", QJsonValue()}}};
        // The representation is requested because the generated ids are needed for the books
        // below.
        const HttpReply a = serviceRequest("POST", "/rest/v1/zt_authors?select=id,name", js(authors),
                                           {{"Prefer", "return=representation"}});
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // half of the data.
        ASSERT_EQ(a.status, 201) << a.body.constData();
        // Author names and book titles share this one map, so a new author must not be given the
        // name of a book. The ids are read as JSON strings.
        for (const QJsonValue &r : a.json().toArray())
            ids[r.toObject().value("name").toString()] = r.toObject().value("id").toString();
        // First has an editor and Second has none, which gives the embed tests both a filled and a
        // null to-one relationship. The page counts 100 and 250 lie on either side of the 150 used
        // in the embedded filters.
        const QJsonArray books{
            QJsonObject{
                {"run", run}, {"author_id", ids["Ada"]}, {"editor_id", ids["Bo"]}, {"title", "First"}, {"pages", 100}},
            QJsonObject{{"run", run},
                        {"author_id", ids["Ada"]},
                        {"editor_id", QJsonValue()},
                        {"title", "Second"},
                        {"pages", 250}}};
        const HttpReply b = serviceRequest("POST", "/rest/v1/zt_books?select=id,title", js(books),
                                           {{"Prefer", "return=representation"}});
        ASSERT_EQ(b.status, 201) << b.body.constData();
        for (const QJsonValue &r : b.json().toArray())
            ids[r.toObject().value("title").toString()] = r.toObject().value("id").toString();
        // Both reviews belong to First, so Second is the book with an empty list. No
        // representation is asked for, as their ids are not used.
        const HttpReply r = serviceRequest(
            "POST", "/rest/v1/zt_reviews",
            js(QJsonArray{QJsonObject{{"run", run}, {"book_id", ids["First"]}, {"stars", 5}},
                          QJsonObject{{"run", run}, {"book_id", ids["First"]}, {"stars", 3}}}));
        ASSERT_EQ(r.status, 201) << r.body.constData();
    }

    HttpReply get(const QString &query, Headers headers = {})
    {
        return serviceRequest("GET", "/rest/v1/" + query, {}, headers);
    }
    // Needed in each query on the shared zt_ tables; without it, rows left by other tests would
    // appear in the results.
    QString runFilter() const { return "run=eq." + QUrl::toPercentEncoding(run); }

    QString run;
    QHash<QString, QString> ids;
};

TEST_F(RestTranslation, FiltersSelectTheExpectedRows)
{
    struct Case {
        QString filter;
        QStringList expected; // ordered by name ascending
    };
    // Comparisons do not match null: Cy has no rating and is missing from rating=lt.3.25. In
    // or=(name.eq.Ada,and(rating.gt.3,books_count.is.null)) Ada matches by name and Di by her
    // rating of 3.25 with a null count. The name "Cy, Jr." has to be quoted inside in.( ) because
    // of its comma.
    const QList<Case> cases{
        {"name=eq.Bo", {"Bo"}},
        {"name=neq.Bo", {"Ada", "Cy, Jr.", "Di"}},
        {"books_count=gt.3", {"Cy, Jr."}},
        {"books_count=gte.3", {"Ada", "Cy, Jr."}},
        {"rating=lt.3.25", {"Bo"}},
        {"rating=lte.3.25", {"Bo", "Di"}},
        {"born=gte.1990-01-01", {"Ada", "Di"}},
        {"name=in.(Ada,%22Cy,%20Jr.%22)", {"Ada", "Cy, Jr."}},
        {"name=in.()", {}},
        {"born=is.null", {"Bo"}},
        {"born=not.is.null", {"Ada", "Cy, Jr.", "Di"}},
        {"active=is.true", {"Ada", "Cy, Jr."}},
        {"active=eq.true", {"Ada", "Cy, Jr."}},
        {"active=is.null", {"Di"}},
        {"name=not.eq.Ada", {"Bo", "Cy, Jr.", "Di"}},
        {"or=(name.eq.Bo,born.is.null,books_count.gt.5)", {"Bo", "Cy, Jr."}},
        {"or=(born.is.null)", {"Bo"}},
        {"or=(name.in.(Ada,Di),rating.is.null)", {"Ada", "Cy, Jr.", "Di"}},
        {"or=(name.eq.Ada,and(rating.gt.3,books_count.is.null))", {"Ada", "Di"}},
        {"not.or=(name.eq.Ada,name.eq.Bo)", {"Cy, Jr.", "Di"}},
        {"name=like.*i", {"Di"}},
        {"name=ilike.A*", {"Ada"}},
    };
    for (const Case &c : cases) {
        // The fixed order by name makes the comparison of lists meaningful, since SQL promises no
        // row order without one.
        const HttpReply r = get("zt_authors?select=name&" + runFilter() + "&" + c.filter + "&order=name.asc");
        ASSERT_EQ(r.status, 200) << c.filter.toStdString() << " " << r.body.constData();
        EXPECT_EQ(names(r.json()), c.expected) << c.filter.toStdString();
    }
}

TEST_F(RestTranslation, OrdersWithDirectionsAndNullPlacement)
{
    struct Case {
        QString order;
        QStringList expected;
    };
    // A plain rating.asc puts Cy's null last, the PostgreSQL default for ascending order. In the
    // final row the two authors with active true tie, and the second term, name descending, places
    // Cy before Ada; Bo's false and Di's null follow.
    const QList<Case> cases{
        {"rating.desc.nullslast", {"Ada", "Di", "Bo", "Cy, Jr."}},
        {"rating.desc.nullsfirst", {"Cy, Jr.", "Ada", "Di", "Bo"}},
        {"rating.asc.nullsfirst", {"Cy, Jr.", "Bo", "Di", "Ada"}},
        {"rating.asc", {"Bo", "Di", "Ada", "Cy, Jr."}},
        {"name.desc", {"Di", "Cy, Jr.", "Bo", "Ada"}},
        {"active.desc.nullslast,name.desc.nullslast", {"Cy, Jr.", "Ada", "Bo", "Di"}},
    };
    for (const Case &c : cases) {
        const HttpReply r = get("zt_authors?select=name&" + runFilter() + "&order=" + c.order);
        ASSERT_EQ(r.status, 200) << r.body.constData();
        EXPECT_EQ(names(r.json()), c.expected) << c.order.toStdString();
    }
    const HttpReply limited = get("zt_authors?select=name&" + runFilter() + "&order=name.asc&limit=2");
    EXPECT_EQ(names(limited.json()), (QStringList{"Ada", "Bo"}));
    // Four authors match, so skipping three leaves one row although the limit allows two.
    const HttpReply offset = get("zt_authors?select=name&" + runFilter() + "&order=name.asc&limit=2&offset=3");
    EXPECT_EQ(names(offset.json()), (QStringList{"Di"}));
}

TEST_F(RestTranslation, NumbersKeepTheirJsonForm)
{
    const HttpReply r = get("zt_authors?select=name,rating,books_count&" + runFilter() + "&name=eq.Ada");
    ASSERT_EQ(r.status, 200);
    // Searches the raw body and not the parsed document, so a number sent as quoted text would not
    // match. The search text also requires that no space follows the colon.
    EXPECT_TRUE(r.body.contains("\"books_count\":3")) << r.body.constData();
    EXPECT_TRUE(r.body.contains("\"rating\":4.5")) << r.body.constData();
}

TEST_F(RestTranslation, EmbedsOneAndTwoLevelsWithHints)
{
    // many-to-one through a named key, one-to-many, and two levels deep.
    const HttpReply r = get("zt_books?select=title,author:zt_authors!zt_books_author_id_fkey(name),"
                            "editor:zt_authors!editor_id(name),zt_reviews(stars)&" +
                            runFilter() + "&order=title.asc");
    ASSERT_EQ(r.status, 200) << r.body.constData();
    const QJsonArray rows = r.json().toArray();
    ASSERT_EQ(rows.size(), 2);
    // Rows are ordered by title, so index 0 is First and index 1 is Second. The two embeds of the
    // same table stay apart through their aliases, author and editor.
    EXPECT_EQ(rows.at(0)["author"]["name"].toString(), "Ada");
    EXPECT_EQ(rows.at(0)["editor"]["name"].toString(), "Bo");
    EXPECT_EQ(rows.at(0)["zt_reviews"].toArray().size(), 2);
    // Second has no editor_id, and the to-one embed then answers null while the book itself stays
    // in the result.
    EXPECT_TRUE(rows.at(1)["editor"].isNull());
    EXPECT_EQ(rows.at(1)["zt_reviews"].toArray().size(), 0);

    const HttpReply deep = get("zt_authors?select=name,zt_books!zt_books_author_id_fkey(title,zt_reviews(stars))&" +
                               runFilter() + "&name=eq.Ada");
    ASSERT_EQ(deep.status, 200) << deep.body.constData();
    // The name filter leaves Ada as the one parent, so index 0 is hers.
    const QJsonArray books = deep.json()[0]["zt_books"].toArray();
    ASSERT_EQ(books.size(), 2);
    int stars = 0;
    for (const QJsonValue &b : books)
        for (const QJsonValue &rv : b.toObject()["zt_reviews"].toArray())
            stars += rv.toObject()["stars"].toInt();
    // First contributes 5 + 3 and Second nothing, so 8 shows that the reviews were found two
    // levels down without being duplicated.
    EXPECT_EQ(stars, 8);

    // Two keys lead from books to authors: without a hint the embed is ambiguous.
    const HttpReply ambiguous = get("zt_books?select=title,zt_authors(name)&" + runFilter());
    EXPECT_EQ(ambiguous.status, 300);
    EXPECT_EQ(ambiguous.json()["code"].toString(), "PGRST201");
}

// A dotted filter picks the embedded rows; the parents stay unless the
// embed is !inner. Ada wrote First (reviews 5 and 3, 100 pages) and Second
// (250 pages); the others wrote nothing.
TEST_F(RestTranslation, FiltersOnEmbeddedRowsPickTheEmbeddedRows)
{
    // "name[title, …]" per author, or "name[title{stars, …}]" two levels down.
    const auto shown = [](const QJsonValue &rows, const QString &embed) {
        // Flattens the nested reply into one text so that a table row can state it whole. An
        // author with no books prints empty brackets, as Bo[], and a result with no authors prints
        // an empty text.
        QStringList out;
        for (const QJsonValue &row : rows.toArray()) {
            QStringList books;
            for (const QJsonValue &book : row[embed].toArray()) {
                QString text = book["title"].toString();
                // Braces are added when the reply carries the review key at all. A book whose
                // reviews were all filtered out thus shows as Second{}, unlike a book for which no
                // reviews were selected.
                if (book.toObject().contains("zt_reviews")) {
                    QStringList stars;
                    for (const QJsonValue &review : book["zt_reviews"].toArray())
                        stars << QString::number(review["stars"].toInt());
                    text += u'{' + stars.join(u',') + u'}';
                }
                books << text;
            }
            out << row["name"].toString() + u'[' + books.join(u',') + u']';
        }
        return out.join(QStringLiteral("; "));
    };
    struct Case {
        QString query;
        QString embed;
        QString expected;
    };
    // With pages=gt.150 Ada keeps Second at 250 pages, and the others stay with empty lists;
    // adding !inner drops them, and gt.900 then drops Ada too. Two filters on one embed must both
    // hold: in.(First,Second) with lt.150 leaves First. One level further down, stars=gte.4 keeps
    // the 5 and removes the 3.
    const QList<Case> cases{
        {"select=name,zt_books!zt_books_author_id_fkey(title)&zt_books.pages=gt.150", "zt_books",
         "Ada[Second]; Bo[]; Cy, Jr.[]; Di[]"},
        {"select=name,zt_books!zt_books_author_id_fkey(title)&zt_books.title=in.(First,Second)&"
         "zt_books.pages=lt.150",
         "zt_books", "Ada[First]; Bo[]; Cy, Jr.[]; Di[]"},
        {"select=name,zt_books!zt_books_author_id_fkey!inner(title)&zt_books.pages=gt.150", "zt_books", "Ada[Second]"},
        {"select=name,zt_books!zt_books_author_id_fkey!inner(title)&zt_books.pages=gt.900", "zt_books", ""},
        {"select=name,w:zt_books!zt_books_author_id_fkey(title)&w.title=eq.First", "w",
         "Ada[First]; Bo[]; Cy, Jr.[]; Di[]"},
        {"select=name,zt_books!zt_books_author_id_fkey(title,zt_reviews(stars))&zt_books.zt_reviews.stars=gte.4",
         "zt_books", "Ada[First{5},Second{}]; Bo[]; Cy, Jr.[]; Di[]"},
    };
    for (const Case &c : cases) {
        const HttpReply r = get("zt_authors?" + c.query + "&" + runFilter() + "&order=name.asc");
        ASSERT_EQ(r.status, 200) << c.query.toStdString() << " " << r.body.constData();
        EXPECT_EQ(shown(r.json(), c.embed), c.expected) << c.query.toStdString();
    }
    // A write's returned rows are picked the same way; the write is not narrowed.
    const HttpReply updated = serviceRequest(
        "PATCH",
        "/rest/v1/zt_authors?select=name,zt_books!zt_books_author_id_fkey(title)&" + runFilter() +
            "&zt_books.title=eq.Second",
        R"({"rating":1})", {{"Prefer", "return=representation"}});
    ASSERT_EQ(updated.status, 200) << updated.body.constData();
    // All four authors come back, so the filter on zt_books did not limit which rows were updated.
    EXPECT_EQ(updated.json().toArray().size(), 4);
    // Looks for Ada's part alone, because the PATCH asks for no order and the authors may be
    // returned in a different sequence.
    EXPECT_TRUE(shown(updated.json(), "zt_books").contains("Ada[Second]")) << updated.body.constData();
    // A filter on rows the select does not embed is refused.
    const HttpReply notEmbedded = get("zt_authors?select=name&" + runFilter() + "&zt_books.title=eq.First");
    EXPECT_EQ(notEmbedded.status, 400);
    EXPECT_EQ(notEmbedded.json()["code"].toString(), "PGRST108");
}

TEST_F(RestTranslation, SingleAndCardinalityErrors)
{
    const Headers object{{"Accept", "application/vnd.pgrst.object+json"}};
    const HttpReply one = get("zt_authors?select=name&" + runFilter() + "&name=eq.Bo", object);
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(one.json()["name"].toString(), "Bo");
    // The two filters cover both ways of missing exactly one row: nobody is called Nobody, and
    // active=is.true matches Ada and Cy. Both give the same status and code.
    for (const QString &filter : {QStringLiteral("name=eq.Nobody"), QStringLiteral("active=is.true")}) {
        const HttpReply bad = get("zt_authors?select=name&" + runFilter() + "&" + filter, object);
        EXPECT_EQ(bad.status, 406) << filter.toStdString();
        EXPECT_EQ(bad.json()["code"].toString(), "PGRST116");
    }
    // A returned write of no row fails and changes nothing.
    const HttpReply update = serviceRequest(
        "PATCH", "/rest/v1/zt_authors?" + runFilter() + "&name=eq.Nobody", R"({"rating":1})",
        {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(update.status, 406);
    // More than one row: refused and rolled back.
    const HttpReply many = serviceRequest(
        "PATCH", "/rest/v1/zt_authors?" + runFilter(), R"({"rating":1})",
        {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(many.status, 406);
    // No fixture author starts with a rating of 1, so an empty list here shows that neither
    // refused update left its value behind.
    EXPECT_EQ(names(get("zt_authors?select=name&" + runFilter() + "&rating=eq.1").json()), QStringList{});
}

TEST_F(RestTranslation, UpsertMergesOnlyTheSentColumns)
{
    // The pair run and slot decides whether a row already exists. The calls below build on each
    // other: the first creates slot x and the later ones find it, so their order matters.
    const QString path = "/rest/v1/zt_counters?on_conflict=run,slot&select=slot,a,b,note";
    const Headers merge{{"Prefer", "resolution=merge-duplicates,return=representation"}};
    HttpReply r = serviceRequest(
        "POST", path, js(QJsonObject{{"run", run}, {"slot", "x"}, {"a", 1}, {"b", 2}, {"note", "n"}}), merge);
    ASSERT_EQ(r.status, 201) << r.body.constData();
    r = serviceRequest("POST", path, js(QJsonObject{{"run", run}, {"slot", "x"}, {"a", 5}}), merge);
    ASSERT_EQ(r.status, 201) << r.body.constData();
    // The second body named a but neither b nor note. The row therefore has the new a of 5 and
    // still the b of 2 and the note from the first call.
    const QJsonObject row = r.json().toArray()[0].toObject();
    EXPECT_EQ(row["a"].toInt(), 5);
    EXPECT_EQ(row["b"].toInt(), 2);
    EXPECT_EQ(row["note"].toString(), "n");
    // A key sent as null writes null.
    r = serviceRequest("POST", path, js(QJsonObject{{"run", run}, {"slot", "x"}, {"note", QJsonValue()}}), merge);
    EXPECT_TRUE(r.json()[0]["note"].isNull());
    // Without merge a second insert of the key is a conflict.
    r = serviceRequest("POST", "/rest/v1/zt_counters", js(QJsonObject{{"run", run}, {"slot", "x"}}));
    // Slot x exists from the calls above, so the plain insert hits the unique key. 23505 is
    // PostgreSQL's code for a unique violation.
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.json()["code"].toString(), "23505");
}

TEST_F(RestTranslation, BulkInsertAndReturnedRepresentation)
{
    // Keys missing from one object write null; columns no object names keep their defaults.
    const QJsonArray rows{QJsonObject{{"run", run}, {"slot", "p"}, {"a", 1}, {"note", "x"}},
                          QJsonObject{{"run", run}, {"slot", "q"}, {"a", 2}}};
    // Sent without a Prefer header, so the reply is 201 with an empty body and the rows have to be
    // read back with a separate query.
    HttpReply r = serviceRequest("POST", "/rest/v1/zt_counters", js(rows));
    EXPECT_EQ(r.status, 201);
    EXPECT_TRUE(r.body.isEmpty());
    r = get("zt_counters?select=slot,a,b,note&" + runFilter() + "&order=slot");
    // Both sides are parsed first, so spacing and key order do not count. Slot q sent no note and
    // got null because p named that column; b is named by neither object and shows 0 in both rows.
    EXPECT_EQ(QJsonDocument::fromJson(r.body),
              QJsonDocument::fromJson(R"([{"slot":"p","a":1,"b":0,"note":"x"},{"slot":"q","a":2,"b":0,"note":null}])"))
        << r.body.constData();

    // Writes answer 204 without, 200 with representation.
    r = serviceRequest("PATCH", "/rest/v1/zt_counters?" + runFilter() + "&slot=eq.p", R"({"a":2})");
    EXPECT_EQ(r.status, 204);
    r = serviceRequest("DELETE", "/rest/v1/zt_counters?" + runFilter() + "&slot=eq.q&select=slot", {},
                       {{"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, 200);
    // Compares the exact bytes, which also pins the compact form of the reply and that select=slot
    // limits the columns of a deleted row.
    EXPECT_EQ(r.body, QByteArray(R"([{"slot":"q"}])"));
    // Deleting what is gone succeeds.
    r = serviceRequest("DELETE", "/rest/v1/zt_counters?" + runFilter() + "&slot=eq.q");
    EXPECT_EQ(r.status, 204);
}

TEST_F(RestTranslation, RemoteProceduresAnswerTheirJsonValue)
{
    struct Case {
        QString name;
        QByteArray args;
        int status;
        QByteArray body;
    };
    // zt_add with a = 2 alone answers 12, so the omitted b counts as 10; with b = 3 it answers 5.
    // Sending b alone finds no function, because a has no default, and gives the same 404 as an
    // unknown name. The zt_describe row keeps its spaces around the colons, since bodies are
    // compared byte for byte.
    const QList<Case> cases{
        {"zt_echo", R"({"p_text":"AB12-CD34"})", 200, R"("AB12-CD34")"},
        {"zt_add", R"({"a":2})", 200, "12"},
        {"zt_add", R"({"a":2,"b":3})", 200, "5"},
        {"zt_describe", R"({"p_name":"abc"})", 200, R"({"name" : "abc", "length" : 3, "ok" : true})"},
        {"zt_touch", R"({"p_run":"none"})", 204, ""},
        {"zt_add", R"({"b":1})", 404, {}},
        {"zt_missing", "{}", 404, {}},
    };
    for (const Case &c : cases) {
        const HttpReply r = serviceRequest("POST", "/rest/v1/rpc/" + c.name, c.args);
        EXPECT_EQ(r.status, c.status) << c.name.toStdString() << " " << r.body.constData();
        // A null array, written {} in the table, means the body is not checked. The "" in the
        // zt_touch row is empty but not null, so that reply must really have no body.
        if (!c.body.isNull()) {
            EXPECT_EQ(r.body, c.body) << c.name.toStdString();
        }
    }
    // A function that returns a set answers an array of row objects, where the calls above answer
    // one value.
    const HttpReply set = serviceRequest("POST", "/rest/v1/rpc/zt_authors_of", js(QJsonObject{{"p_run", run}}));
    EXPECT_EQ(names(set.json()), (QStringList{"Ada", "Bo", "Cy, Jr.", "Di"}));
}

// Uses plain TEST, as it needs two signed-up users and none of the library rows. The cases go from
// the owner's own insert, through another user's read and insert, to a request without a user
// token.
TEST(RestAccess, RequestsRunAsTheCallerUnderRowLevelSecurity)
{
    const TestUser alice = signUpUser("alice");
    const TestUser bob = signUpUser("bob");
    const HttpReply created = requestAs(alice.accessToken, "POST", "/rest/v1/zt_notes?select=owner,body",
                                        R"({"body":"mine"})", {{"Prefer", "return=representation"}});
    ASSERT_EQ(created.status, 201) << created.body.constData();
    // The insert did not send an owner, yet the returned row carries the id of the user whose
    // token was used.
    EXPECT_EQ(created.json()[0]["owner"].toString(), alice.id);

    // Another user's read is not refused; the row is simply absent from the result. A write that
    // claims a different owner is refused openly, with 403 and PostgreSQL's code 42501 for
    // insufficient privilege.
    EXPECT_EQ(requestAs(bob.accessToken, "GET", "/rest/v1/zt_notes?select=body").json().toArray().size(), 0);
    const HttpReply forged = requestAs(bob.accessToken, "POST", "/rest/v1/zt_notes",
                                       js(QJsonObject{{"owner", alice.id}, {"body", "forged"}}));
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forged.json()["code"].toString(), "42501");
    // anon has no rights on the table at all.
    EXPECT_EQ(request("GET", "/rest/v1/zt_notes?select=body").json().toArray().size(), 0);
    // Asks the database itself who is calling, which shows that the token's user id and role both
    // reach the SQL session.
    const HttpReply who = requestAs(alice.accessToken, "POST", "/rest/v1/rpc/zt_whoami", "{}");
    EXPECT_EQ(who.json()["uid"].toString(), alice.id);
    EXPECT_EQ(who.json()["role"].toString(), "authenticated");
}

} // namespace
