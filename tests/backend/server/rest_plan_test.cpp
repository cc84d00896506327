// Planning and SQL for REST requests against a catalog built in memory: names
// resolved or refused, relationships joined the right way round, and every
// value from the request bound as a parameter. No server and no database.
#include "backend/server/api_error.h"
#include "backend/server/http_types.h"
#include "backend/server/rest_parse.h"
#include "backend/server/rest_plan.h"
#include "backend/server/rest_sql_builder.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace zumbel::backend;

namespace {

// All columns get the type text, including ids and stars, so outcomes in these tests turn on
// names, keys and relationships and not on types. Passing an empty primaryKey makes a table
// without one, as log_lines does.
Table table(const QString &name, const QStringList &columns, const QStringList &primaryKey = {"id"})
{
    Table t;
    t.name = name;
    for (const QString &c : columns)
        t.columns << Column{c, 25, QStringLiteral("text")};
    t.primaryKey = primaryKey;
    return t;
}

// The defaults argument counts parameters a caller may leave out. With pick(a, b) and one default,
// a call naming just a is accepted by that overload too.
Function function(const QString &name, const QStringList &args, int defaults)
{
    Function f;
    f.name = name;
    for (const QString &a : args)
        f.args << FunctionArg{a, QStringLiteral("integer")};
    f.defaults = defaults;
    f.returnTypeName = QStringLiteral("integer");
    return f;
}

// Books point at authors twice (author and editor), reviews at books once.
std::shared_ptr<const Catalog> library()
{
    // The shape is chosen for its edge cases: two keys between books and authors make an unhinted
    // embed ambiguous, log_lines has neither key nor relationship, and the overloads of pick both
    // fit a call with a alone.
    return Catalog::fromParts(
        {table("authors", {"id", "name", "run"}), table("books", {"id", "title", "author_id", "editor_id"}),
         table("reviews", {"id", "book_id", "stars"}), table("log_lines", {"line"}, {})},
        {ForeignKey{"books_author_id_fkey", "books", {"author_id"}, "authors", {"id"}},
         ForeignKey{"books_editor_fkey", "books", {"editor_id"}, "authors", {"id"}},
         ForeignKey{"reviews_book_id_fkey", "reviews", {"book_id"}, "books", {"id"}}},
        {function("add_one", {"n"}, 0), function("pick", {"a"}, 0), function("pick", {"a", "b"}, 1)});
}

RestRequest request(const QByteArray &method, const QString &path, const QByteArray &query,
                    const QHash<QByteArray, QByteArray> &headers = {})
{
    return parseRestRequest(method, path, HttpRequest::parseQuery(query), headers);
}

// Plans and writes one request; bodyColumns stand for the body's keys.
BuiltSql build(const Catalog &catalog, const RestRequest &r, const QStringList &bodyColumns = {})
{
    // The catalog comes in by reference, so the caller's shared pointer has to stay alive for the
    // whole call. The body texts passed to the builder are fixed placeholders; which columns a
    // write touches comes from bodyColumns.
    const RestPlanner planner(catalog);
    RestSqlBuilder builder;
    if (r.target == RestRequest::Target::Function)
        return builder.rpc(planner.rpc(r.name, bodyColumns), "{}");
    // Looked up after the function branch, because an rpc name is not a table. An unknown table is
    // refused here, before the method is considered.
    const Table &t = planner.table(r.name);
    switch (r.method) {
    case RestMethod::Get:
    case RestMethod::Head:
        return builder.read(planner.read(t, r));
    case RestMethod::Post:
        return builder.insert(planner.insert(t, r, bodyColumns), "[]");
    case RestMethod::Patch:
        return builder.update(planner.update(t, r, bodyColumns), "{}");
    case RestMethod::Delete:
        return builder.remove(planner.remove(t, r));
    }
    return {};
}

// Covers both planning and SQL building. The request is parsed while the arguments are evaluated,
// outside this try, so a syntax refusal from the parser would escape as an exception; queries in
// the tables must therefore parse.
QString outcome(const Catalog &catalog, const RestRequest &r, const QStringList &bodyColumns = {})
{
    try {
        build(catalog, r, bodyColumns);
        return QStringLiteral("ok");
    } catch (const ApiError &e) {
        return QStringLiteral("%1 %2").arg(e.status()).arg(e.code());
    }
}

TEST(RestPlan, NamesAreResolvedOrRefused)
{
    const auto catalog = library();
    const QHash<QByteArray, QByteArray> upsert{{"prefer", "resolution=merge-duplicates"}};
    // The headers member comes last and has a default, so rows that send none can leave it out.
    struct Case {
        QByteArray method;
        QString path;
        QByteArray query;
        QStringList body;
        QString outcome;
        QHash<QByteArray, QByteArray> headers = {};
    };
    // An unknown column gives 42703 when it is named in select, a filter, order or on_conflict,
    // but PGRST204 when it comes from the body or the columns list. The upsert into log_lines gets
    // PGRST100 from planning: the table has no primary key and the request names no on_conflict
    // columns.
    const QList<Case> cases{
        {"GET", "authors", "select=id,name&name=eq.x&order=run", {}, "ok"},
        {"GET", "nope", "", {}, "404 PGRST205"},
        {"GET", "authors", "select=nope", {}, "400 42703"},
        {"GET", "authors", "nope=eq.1", {}, "400 42703"},
        {"GET", "authors", "or=(name.eq.a,and(nope.eq.1))", {}, "400 42703"},
        {"GET", "authors", "order=nope", {}, "400 42703"},
        {"GET", "books", "select=reviews(nope)", {}, "400 42703"},
        {"GET", "books", "select=reviews(stars)", {}, "ok"},
        {"GET", "reviews", "select=books(title,authors!books_author_id_fkey(name))", {}, "ok"},
        {"GET", "authors", "select=log_lines(line)", {}, "400 PGRST200"},
        {"GET", "authors", "select=nope(id)", {}, "400 PGRST200"},
        {"GET", "authors", "select=books!no_such_key(title)", {}, "400 PGRST200"},
        {"GET", "books", "select=authors(name)", {}, "300 PGRST201"},
        {"GET", "authors", "select=books(title)", {}, "300 PGRST201"},
        {"GET", "books", "select=authors!editor_id(name)", {}, "ok"},
        // Filters on embedded rows name an embed of the select, by its key.
        {"GET", "books", "select=title,reviews(stars)&reviews.stars=gte.4", {}, "ok"},
        {"GET", "books", "select=title,r:reviews(stars)&r.stars=gte.4", {}, "ok"},
        {"GET", "authors", "select=books!editor_id(reviews(id))&books.reviews.stars=eq.5", {}, "ok"},
        {"GET", "books", "select=title&reviews.stars=gte.4", {}, "400 PGRST108"},
        {"GET", "books", "select=r:reviews(stars)&reviews.stars=gte.4", {}, "400 PGRST108"},
        {"GET", "books", "select=title,reviews(stars)&reviews.nope=eq.1", {}, "400 42703"},
        {"PATCH",
         "books",
         "select=reviews(stars)&id=eq.1&reviews.stars=eq.5",
         {"title"},
         "ok",
         {{"prefer", "return=representation"}}},
        {"PATCH", "books", "id=eq.1&reviews.stars=eq.5", {"title"}, "400 PGRST108"},
        {"POST", "authors", "", {"name", "run"}, "ok"},
        {"POST", "authors", "", {"name", "nope"}, "400 PGRST204"},
        {"POST", "authors", "columns=name,nope", {"name"}, "400 PGRST204"},
        {"POST", "authors", "on_conflict=run", {"name", "run"}, "ok", upsert},
        {"POST", "authors", "on_conflict=nope", {"name"}, "400 42703", upsert},
        {"POST", "log_lines", "", {"line"}, "400 PGRST100", upsert},
        {"POST", "authors", "select=nope", {"name"}, "400 42703", {{"prefer", "return=representation"}}},
        {"PATCH", "authors", "id=eq.1", {"nope"}, "400 PGRST204"},
        {"PATCH", "authors", "nope=eq.1", {"name"}, "400 42703"},
        {"DELETE", "authors", "nope=eq.1", {}, "400 42703"},
        {"POST", "rpc/add_one", "", {"n"}, "ok"},
        {"POST", "rpc/add_one", "", {"m"}, "404 PGRST202"},
        {"POST", "rpc/add_one", "", {}, "404 PGRST202"},
        {"POST", "rpc/nope", "", {}, "404 PGRST202"},
        {"POST", "rpc/pick", "", {"a"}, "300 PGRST203"},
        {"POST", "rpc/pick", "", {"a", "b"}, "ok"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(outcome(*catalog, request(c.method, c.path, c.query, c.headers), c.body), c.outcome)
            << c.method.constData() << " " << c.path.toStdString() << "?" << c.query.constData();
    }
}

TEST(RestPlan, EmbedsJoinTheWayTheKeyPoints)
{
    const auto catalog = library();
    struct Case {
        QString path;
        QByteArray query;
        QString join; // child alias _t1, parent alias _t0
        bool many;
    };
    // The hint may be the constraint's name or the key column: authors!books_editor_fkey and
    // books!editor_id both settle on the editor key. For reviews to books the parent row holds
    // book_id, so at most one book matches and many is false; from books to reviews the key is on
    // the child and many is true.
    const QList<Case> cases{
        // To-one: the parent holds the key.
        {"reviews", "select=books(title)", R"(_t1."id" = _t0."book_id")", false},
        {"books", "select=authors!books_editor_fkey(name)", R"(_t1."id" = _t0."editor_id")", false},
        {"books", "select=authors!author_id(name)", R"(_t1."id" = _t0."author_id")", false},
        // To-many: the child holds the key.
        {"books", "select=reviews(stars)", R"(_t1."book_id" = _t0."id")", true},
        {"authors", "select=books!editor_id(title)", R"(_t1."editor_id" = _t0."id")", true},
    };
    for (const Case &c : cases) {
        const RestPlanner planner(*catalog);
        const ReadPlan plan = planner.read(planner.table(c.path), request("GET", c.path, c.query));
        // A fatal check, because the next line indexes the first select item.
        ASSERT_EQ(plan.select.size(), 1) << c.query.constData();
        EXPECT_EQ(plan.select[0].many, c.many) << c.query.constData();
        // The plan is also written out and searched for the join text, so a correct many flag with
        // swapped sides would still fail. The expected texts depend on the builder numbering its
        // aliases from the parent, _t0, to the child, _t1.
        const QString sql = QString::fromUtf8(RestSqlBuilder().read(plan).sql);
        EXPECT_TRUE(sql.contains(c.join)) << c.query.constData() << "\n" << sql.toStdString();
    }
}

TEST(RestPlan, EveryRequestValueIsBoundNotWritten)
{
    const auto catalog = library();
    const QString hostile = QStringLiteral("x'); drop table authors; --");
    // Encoded so that the space, quote and semicolon reach the parser as part of the value. Inside
    // in.( ) and or=( ) the rows also wrap it in %22, since the text contains a closing
    // parenthesis that would otherwise end the list.
    const QByteArray h = QUrl::toPercentEncoding(hostile);
    struct Case {
        QByteArray method;
        QByteArray query;
        QStringList params;
    };
    // The order of params is part of the check. A PATCH binds its body before the filter value, a
    // filter on an embed comes before the parent's, and limit and offset follow the filters. An in
    // list is bound as a single array literal, and the * of a like pattern has become % in the
    // bound value.
    const QList<Case> cases{
        {"GET", "name=eq." + h + "&limit=5&offset=2", {hostile, "5", "2"}},
        {"GET", "name=in.(a,%22" + h + "%22)", {"{\"a\",\"x'); drop table authors; --\"}"}},
        {"GET", "name=like.*" + h, {"%" + hostile}},
        {"GET", "or=(name.neq.%22" + h + "%22,run.eq.%22" + h + "%22)", {hostile, hostile}},
        {"GET", "select=books!editor_id(title)&run=not.gte." + h, {hostile}},
        {"GET", "select=books!editor_id(title)&books.title=eq." + h + "&run=eq.r", {hostile, "r"}},
        {"PATCH", "run=eq." + h, {"{}", hostile}},
        {"DELETE", "run=eq." + h, {hostile}},
    };
    for (const Case &c : cases) {
        // The body column is passed for all rows, but build uses it just for the PATCH here; reads
        // and deletes ignore it.
        const BuiltSql built = build(*catalog, request(c.method, "authors", c.query), {"name"});
        EXPECT_FALSE(built.sql.contains("drop table")) << c.query.constData() << "\n" << built.sql.constData();
        QStringList params;
        // A null parameter is shown as <null>, which keeps it apart from an empty string in the
        // comparison.
        for (const PgParam &p : built.params)
            params << QString::fromUtf8(p.value.value_or("<null>"));
        EXPECT_EQ(params, c.params) << c.query.constData() << "\n" << built.sql.constData();
    }
}

} // namespace
