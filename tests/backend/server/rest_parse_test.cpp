// The REST request parser on its own: query strings and headers in, a typed
// request or a refusal out. No server and no database.
#include "backend/server/api_error.h"
#include "backend/server/http_types.h"
#include "backend/server/rest_parse.h"

#include <gtest/gtest.h>

using namespace zumbel::backend;

namespace {

// A compact, unambiguous text of the parse tree, so a table row can state the
// whole expected tree and a failure shows where it differs.
QString describe(const QList<SelectItem> &items);

// The alias prefix is built before the switch because columns and embeds share it, while a star
// returns without it. An embed prints name, hint, inner mark and children in that order, and
// recurses through the list overload, which is why that one is declared above.
QString describe(const SelectItem &item)
{
    QString text = item.alias.isEmpty() ? QString() : item.alias + u':';
    switch (item.kind) {
    case SelectItem::Kind::Star:
        return QStringLiteral("*");
    case SelectItem::Kind::Column:
        return text + item.name;
    case SelectItem::Kind::Embed:
        text += item.name;
        if (!item.hint.isEmpty())
            text += u'!' + item.hint;
        if (item.inner)
            text += QStringLiteral("!inner");
        return text + u'(' + describe(item.children) + u')';
    }
    return {};
}

// An empty list gives an empty text, not a star. So where the query zt_books() is expected to show
// as zt_books(*), the star has to come from the parser and not from here.
QString describe(const QList<SelectItem> &items)
{
    QStringList parts;
    for (const SelectItem &item : items)
        parts << describe(item);
    return parts.join(QStringLiteral(", "));
}

// A group prints its children in brackets, recursing into nested groups, while a leaf prints embed
// path, column, operator and value. The not prefix is worked out once for both shapes.
QString describe(const Condition &c)
{
    const QString no = c.negated ? QStringLiteral("not ") : QString();
    if (c.kind != Condition::Kind::Leaf) {
        QStringList parts;
        for (const Condition &child : c.children)
            parts << describe(child);
        return no + (c.kind == Condition::Kind::Or ? QStringLiteral("or(") : QStringLiteral("and(")) +
            parts.join(QStringLiteral(", ")) + u')';
    }
    // Indexed by the integer value of FilterOp, so the order here must be the order of the
    // enumerators. An operator added to the enum needs its text at the same position, or later
    // ones print under the wrong name. The isValues list below depends on its enum in the same
    // way.
    static const QStringList ops{"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "in", "is"};
    static const QStringList isValues{"null", "true", "false", "unknown"};
    QString value;
    // Which field holds the operand depends on the operator: values for in, isValue for is, value
    // for the rest. Quotes are put around the text without escaping, so a value that itself
    // contains quotes shows them doubled, as in ""Ada"".
    if (c.op == FilterOp::In) {
        QStringList quoted;
        for (const QString &v : c.values)
            quoted << u'"' + v + u'"';
        value = u'[' + quoted.join(u',') + u']';
    } else if (c.op == FilterOp::Is) {
        value = isValues.at(int(c.isValue));
    } else {
        value = u'"' + c.value + u'"';
    }
    const QString embed = c.embed.isEmpty() ? QString() : c.embed.join(u'.') + u'.';
    return no + embed + c.column + u' ' + ops.at(int(c.op)) + u' ' + value;
}

QString describe(const ReadQuery &q)
{
    QStringList parts;
    if (!q.select.isEmpty())
        parts << QStringLiteral("select(%1)").arg(describe(q.select));
    // Top-level filters are joined with a semicolon and the children of a group with a comma. That
    // keeps two separate query keys, rating gte "4.5"; rating lt "5", distinguishable from one
    // explicit and(...) group.
    if (!q.filters.isEmpty()) {
        QStringList conditions;
        for (const Condition &c : q.filters)
            conditions << describe(c);
        parts << QStringLiteral("where(%1)").arg(conditions.join(QStringLiteral("; ")));
    }
    if (!q.order.isEmpty()) {
        QStringList terms;
        for (const OrderTerm &t : q.order) {
            QString term = t.column + (t.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
            // Three states are kept apart: no placement asked for prints nothing, true prints
            // nullsfirst and false prints nullslast. Testing the value alone would merge the first
            // and the last.
            if (t.nullsFirst)
                term += *t.nullsFirst ? QStringLiteral(" nullsfirst") : QStringLiteral(" nullslast");
            terms << term;
        }
        parts << QStringLiteral("order(%1)").arg(terms.join(QStringLiteral(", ")));
    }
    if (q.limit)
        parts << QStringLiteral("limit %1").arg(*q.limit);
    // Tests whether an offset was given, not whether it is nonzero, so offset=0 still prints as
    // "offset 0".
    if (q.offset)
        parts << QStringLiteral("offset %1").arg(*q.offset);
    return parts.join(u' ');
}

// An aggregate, so tests fill it by position: method, path, raw query, headers. Reordering the
// members would change the meaning of the brace lists below.
struct Call {
    QByteArray method = "GET";
    QString path = QStringLiteral("zt_authors");
    QByteArray rawQuery;
    QHash<QByteArray, QByteArray> headers;
};

// Starts from the raw query string and goes through parseQuery, so table rows can be written
// percent-encoded, with %22 for a quote and %20 for a space, and decoding is exercised together
// with the grammar.
RestRequest parse(const Call &call)
{
    return parseRestRequest(call.method, call.path, HttpRequest::parseQuery(call.rawQuery), call.headers);
}

// The refusal's status and code, or "ok".
QString outcome(const Call &call)
{
    // Only ApiError is turned into text. An exception of another type leaves this function and
    // fails the test, so it cannot pass for a refusal.
    try {
        parse(call);
        return QStringLiteral("ok");
    } catch (const ApiError &e) {
        return QStringLiteral("%1 %2").arg(e.status()).arg(e.code());
    }
}

TEST(RestParse, QueryStringsBecomeTypedTrees)
{
    struct Case {
        QByteArray query;
        QString tree;
    };
    // Beside the grammar, the rows fix some normalisations: an empty query selects the star, !left
    // leaves no mark on the embed, spaces around names are dropped, and is.NULL is read regardless
    // of case although an operator written EQ is refused in the next test.
    const QList<Case> cases{
        {"", "select(*)"},
        {"select=id,name", "select(id, name)"},
        {"select=*,writer:zt_authors!zt_books_author_fkey!inner(name,zt_books(*))",
         "select(*, writer:zt_authors!zt_books_author_fkey!inner(name, zt_books(*)))"},
        {"select=zt_books()", "select(zt_books(*))"},
        {"select=zt_books!left(title)", "select(zt_books(title))"},
        {"select=%20id%20,%20name%20", "select(id, name)"},
        {"name=eq.Ada", "select(*) where(name eq \"Ada\")"},
        // Only the first dot splits operator from value.
        {"name=eq.a.b.c", "select(*) where(name eq \"a.b.c\")"},
        // Outside a logic tree quotes are part of the value.
        {"name=eq.%22Ada%22", "select(*) where(name eq \"\"Ada\"\")"},
        {"name=not.ilike.A*", "select(*) where(not name ilike \"A*\")"},
        {"rating=gte.4.5&rating=lt.5", "select(*) where(rating gte \"4.5\"; rating lt \"5\")"},
        {"id=in.(1,%22a,b%22,3)", "select(*) where(id in [\"1\",\"a,b\",\"3\"])"},
        {"id=in.()", "select(*) where(id in [])"},
        {"born=is.NULL&active=not.is.true", "select(*) where(born is null; not active is true)"},
        {"or=(name.eq.Ada,and(books_count.gt.1,not.or(active.is.false,rating.lt.2)))",
         "select(*) where(or(name eq \"Ada\", and(books_count gt \"1\", not or(active is false, rating lt \"2\"))))"},
        {"or=(name.eq.%22a,b%22,name.in.(x,y))", "select(*) where(or(name eq \"a,b\", name in [\"x\",\"y\"]))"},
        {"not.and=(id.eq.1,id.eq.2)", "select(*) where(not and(id eq \"1\", id eq \"2\"))"},
        {"order=name.desc.nullslast,born,rating.nullsfirst",
         "select(*) order(name desc nullslast, born asc, rating asc nullsfirst)"},
        {"limit=10&offset=0", "select(*) limit 10 offset 0"},
        // A dotted key filters the rows of an embed (by its key in the select).
        {"select=*,zt_books(title)&zt_books.title=eq.x.y",
         "select(*, zt_books(title)) where(zt_books.title eq \"x.y\")"},
        {"w.r.stars=not.is.null", "select(*) where(not w.r.stars is null)"},
        // Reserved keys never become filters.
        {"columns=a&on_conflict=b", "select(*)"},
    };
    for (const Case &c : cases) {
        // The try sits inside the loop so that a refused row is reported with its code and details
        // and the remaining rows still run.
        try {
            EXPECT_EQ(describe(parse(Call{"GET", "zt_authors", c.query, {}}).query), c.tree) << c.query.constData();
        } catch (const ApiError &e) {
            ADD_FAILURE() << c.query.constData() << ": " << e.code().toStdString() << " " << e.what() << " "
                          << e.details().toStdString();
        }
    }
}

TEST(RestParse, MalformedQueriesAreSyntaxErrors)
{
    // Many entries are one step away from a valid query: name=eq lacks the dot and value,
    // and=(name.eq.a,or(x.eq.1) closes one of its two groups, and the last limit has twenty
    // digits, more than a signed 64-bit integer can hold.
    const QList<QByteArray> queries{
        "select=",
        "select=name,",
        "select=name,(",
        "select=name)",
        "select=na%22me",
        "select=name::text",
        "select=a:b:c",
        "select=zt_books(title",
        "select=zt_books!a!b(title)",
        "select=zt_books(title)x",
        "select=name%20x",
        "name=zz.Ada",
        "name=eq",
        "name=EQ.Ada",
        "name=in.Ada",
        "name=in.(a",
        "born=is.maybe",
        "born=not.is",
        "or=(name.eq.Ada",
        "or=name.eq.Ada",
        "or=()",
        "or=(name)",
        "or=(.eq.x)",
        "or=(name.eq.%22Ada)",
        "and=(name.eq.a,or(x.eq.1)",
        "zt_books.or=(title.eq.x)",
        "zt_books..title=eq.x",
        ".title=eq.x",
        "zt_books.=eq.x",
        // Ordering and paging embedded rows, not filters on columns so named.
        "zt_books.order=eq.1",
        "zt_books.limit=eq.1",
        "zt_books.offset=eq.1",
        "zt_books.order=title.desc",
        "=eq.x",
        "order=name.sideways",
        "order=name.desc.asc",
        "order=name.nullsfirst.nullslast",
        "order=",
        "limit=-1",
        "limit=ten",
        "offset=1.5",
        "limit=99999999999999999999",
    };
    for (const QByteArray &q : queries)
        EXPECT_EQ(outcome(Call{"GET", "zt_authors", q, {}}), "400 PGRST100") << q.constData();
}

TEST(RestParse, NestingIsBoundedSoHostileInputCannotExhaustTheStack)
{
    // For n = 2 this gives select=a(a(x)), and groups gives or=(or(or(a.eq.1))). The groups text
    // always has one group more than n, the outer or=( ), just as the embeds text has its
    // top-level select list around the n nested ones.
    auto embeds = [](int n) { return "select=" + QByteArray("a(").repeated(n) + "x" + QByteArray(")").repeated(n); };
    auto groups = [](int n) {
        return "or=(" + QByteArray("or(").repeated(n) + "a.eq.1" + QByteArray(")").repeated(n) + ")";
    };
    struct Case {
        QByteArray query;
        QString outcome;
    };
    // The rows at 31 and 32 pin the exact limit: counting the outermost list or group, 32 levels
    // pass and a 33rd is refused. The rows at 100000 check that very deep input ends in the same
    // ordinary refusal.
    const QList<Case> cases{
        {embeds(31), "ok"}, {embeds(32), "400 PGRST100"}, {embeds(100000), "400 PGRST100"},
        {groups(31), "ok"}, {groups(32), "400 PGRST100"}, {groups(100000), "400 PGRST100"},
    };
    // The message shows just the first 40 bytes, since the longest queries run to hundreds of
    // thousands of characters.
    for (const Case &c : cases)
        EXPECT_EQ(outcome(Call{"GET", "zt_authors", c.query, {}}), c.outcome) << c.query.left(40).constData();
}

TEST(RestParse, PathMethodAndHeadersDecideTheRequest)
{
    const QByteArray merge = "return=representation, resolution=merge-duplicates";
    struct Case {
        Call call;
        QString outcome;
    };
    // A read is checked by its accept-profile header and a write by content-profile. Filters,
    // order and limit are refused on POST, yet PATCH takes a filter and an order. The rpc path
    // answers 405 to GET and is accepted with POST.
    const QList<Case> cases{
        {{"PUT", "zt_authors", "", {}}, "405 PGRST117"},
        {{"GET", "", "", {}}, "404 PGRST125"},
        {{"GET", "zt_authors/1", "", {}}, "404 PGRST125"},
        {{"GET", "rpc/add_one", "", {}}, "405 PGRST117"},
        {{"POST", "rpc/add_one", "", {}}, "ok"},
        {{"GET", "zt_authors", "", {{"accept-profile", "private"}}}, "406 PGRST106"},
        {{"POST", "zt_authors", "", {{"content-profile", "auth"}}}, "406 PGRST106"},
        {{"GET", "zt_authors", "", {{"accept-profile", "public"}}}, "ok"},
        {{"POST", "zt_authors", "name=eq.x", {}}, "400 PGRST100"},
        {{"POST", "zt_authors", "order=name", {}}, "400 PGRST100"},
        {{"POST", "zt_authors", "limit=1", {}}, "400 PGRST100"},
        {{"POST", "zt_authors", "columns=a,,b", {}}, "400 PGRST100"},
        {{"POST", "zt_authors", "on_conflict=a(b)", {{"prefer", merge}}}, "400 PGRST100"},
        // A write that answers no rows still refuses a malformed select.
        {{"DELETE", "zt_authors", "select=(", {}}, "400 PGRST100"},
        {{"PATCH", "zt_authors", "id=eq.1&order=id", {}}, "ok"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome(c.call), c.outcome)
            << c.call.method.constData() << " " << c.call.path.toStdString() << "?" << c.call.rawQuery.constData();
}

TEST(RestParse, WritesCarryTheirHeadersAndColumnLists)
{
    const RestRequest upsert = parse({"POST",
                                      "zt_counters",
                                      "on_conflict=run,%22slot%22&columns=run,slot,a",
                                      {{"prefer", "return=representation,resolution=ignore-duplicates"},
                                       {"accept", "application/vnd.pgrst.object+json"}}});
    EXPECT_EQ(upsert.target, RestRequest::Target::Table);
    EXPECT_EQ(upsert.name, "zt_counters");
    EXPECT_EQ(upsert.method, RestMethod::Post);
    EXPECT_TRUE(upsert.representation);
    EXPECT_TRUE(upsert.singular);
    EXPECT_EQ(upsert.conflict, Conflict::Ignore);
    // The request quoted "slot" in on_conflict, and the parsed list holds the bare name. Both
    // lists keep the order in which they were sent.
    EXPECT_EQ(upsert.onConflict, QStringList({"run", "slot"}));
    EXPECT_EQ(upsert.columns, QStringList({"run", "slot", "a"}));
    // No select was sent; the star is there because the request asked for its representation back.
    EXPECT_EQ(describe(upsert.query), "select(*)");

    // Without return=representation a write answers nothing, so no select is implied.
    const RestRequest plain = parse({"POST", "zt_counters", "", {{"prefer", "resolution=merge-duplicates"}}});
    EXPECT_FALSE(plain.representation);
    EXPECT_FALSE(plain.singular);
    EXPECT_EQ(plain.conflict, Conflict::Merge);
    EXPECT_FALSE(plain.onConflict.has_value());
    EXPECT_FALSE(plain.columns.has_value());
    EXPECT_TRUE(plain.query.select.isEmpty());

    // A select that is written out is kept in the parsed request even though no representation is
    // asked for here.
    const RestRequest remove = parse({"DELETE", "zt_counters", "run=eq.r1&select=id", {}});
    EXPECT_EQ(remove.method, RestMethod::Delete);
    EXPECT_EQ(describe(remove.query), "select(id) where(run eq \"r1\")");

    const RestRequest call = parse({"POST", "rpc/add_one", "", {}});
    EXPECT_EQ(call.target, RestRequest::Target::Function);
    EXPECT_EQ(call.name, "add_one");
}

} // namespace
