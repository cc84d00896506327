/*
 * Turns the text of the select, filter, order, paging and column-list parameters into typed values
 * by recursive descent over strings. A list is first cut at its top-level commas with quotes and
 * escapes still in place; each part is then cut at its own separators, and nested lists go back
 * through the same functions one level deeper. Quotes come off late, once the commas they protect
 * have done no harm. The functions share no mutable state, and a syntax problem leaves as an
 * exception, so a caller gets a complete result or none.
 */
#include "backend/server/rest_query_parser.h"

#include "backend/server/api_error.h"

#include <QHash>

namespace zumbel::backend {

namespace {

// Being noreturn lets the code after a check rely on it having passed: parseLeaf dereferences its
// optional operator right after testing it.
[[noreturn]] void syntax(const QString &what, const QString &details)
{
    throw ApiError::badSyntax(what, details);
}

// An unknown name gives nullopt, which parseLeaf turns into the syntax error. The match is
// case-sensitive: "eq" is found, "EQ" is not.
std::optional<FilterOp> filterOp(const QString &name)
{
    static const QHash<QString, FilterOp> ops{
        {QStringLiteral("eq"), FilterOp::Eq},     {QStringLiteral("neq"), FilterOp::Neq},
        {QStringLiteral("gt"), FilterOp::Gt},     {QStringLiteral("gte"), FilterOp::Gte},
        {QStringLiteral("lt"), FilterOp::Lt},     {QStringLiteral("lte"), FilterOp::Lte},
        {QStringLiteral("like"), FilterOp::Like}, {QStringLiteral("ilike"), FilterOp::Ilike},
        {QStringLiteral("in"), FilterOp::In},     {QStringLiteral("is"), FilterOp::Is}};
    const auto it = ops.constFind(name);
    return it == ops.constEnd() ? std::nullopt : std::optional<FilterOp>(*it);
}

// Unlike operator names, these words match in either case, so "is.NULL" and "is.null" give the
// same value.
std::optional<IsValue> isValue(const QString &name)
{
    static const QHash<QString, IsValue> values{{QStringLiteral("null"), IsValue::Null},
                                                {QStringLiteral("true"), IsValue::True},
                                                {QStringLiteral("false"), IsValue::False},
                                                {QStringLiteral("unknown"), IsValue::Unknown}};
    const auto it = values.constFind(name.toLower());
    return it == values.constEnd() ? std::nullopt : std::optional<IsValue>(*it);
}

// Refuses white space and the characters the grammar itself uses. Digits and hyphens pass, even in
// first place, so a checked name need not be a bare SQL identifier.
bool isNameChar(QChar c)
{
    return !(c.isSpace() || c == u',' || c == u'(' || c == u')' || c == u'!' || c == u':' || c == u'.' || c == u'*' ||
             c == u'"' || c == u'\\');
}

// Splits at top-level commas, honouring parentheses and double quotes.
QStringList splitTopLevel(const QString &text, const QString &what)
{
    // The text a,"b,c",d(e,f) gives three parts: a, "b,c" and d(e,f). Empty text gives one empty
    // part and a trailing comma an empty last one; callers decide what an empty part means.
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, commas and parentheses are plain text. A backslash takes the next
        // character with it, so an escaped quote does not end the quoted run. Both stay in the
        // part because unquote still has to see them.
        if (quoted) {
            current += c;
            if (c == u'\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            syntax(what, QStringLiteral("unexpected \")\""));
        if (c == u',' && depth == 0) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // A ")" too many is caught in the loop; what is left to catch here is a "(" or a quote still
    // open at the end.
    if (quoted || depth != 0)
        syntax(what, QStringLiteral("unbalanced quotes or parentheses"));
    parts << current;
    return parts;
}

// Turns "a\"b" into a"b, and "" into an empty string. Text that does not begin with a quote comes
// back unchanged.
QString unquote(const QString &text, const QString &what)
{
    if (!text.startsWith(u'"'))
        return text;
    if (text.size() < 2 || !text.endsWith(u'"'))
        syntax(what, QStringLiteral("unterminated quote"));
    QString out;
    // The loop stops before the closing quote. The escape test looks at i + 2 for the same reason:
    // the character a backslash takes must itself lie before that quote.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 2 < text.size())
            c = text[++i];
        else if (c == u'"')
            syntax(what, QStringLiteral("stray quote"));
        out += c;
    }
    return out;
}

// Callers must go on with the returned name, not their own text: it is trimmed, so the blank in
// "id, name" does not become part of a name.
QString checkedName(const QString &text, const QString &what)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        syntax(what, QStringLiteral("empty name"));
    for (QChar c : name) {
        if (!isNameChar(c))
            syntax(what, QStringLiteral("unexpected \"%1\" in \"%2\"").arg(c).arg(name));
    }
    return name;
}

// Deeper nesting than any real request needs is refused, so hostile input
// cannot run the recursive descent out of stack.
constexpr int kMaxDepth = 32;

// Top-level lists start at depth 1 and each embed or group adds 1, so 32 levels pass and the 33rd
// is refused.
void checkDepth(int depth, const QString &what)
{
    if (depth > kMaxDepth)
        syntax(what, QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth));
}

// Declared ahead because lists and items call each other: the children of an embed are again a
// select list.
QList<SelectItem> parseSelectList(const QString &text, int depth);

// As an example, author:users!fk!inner(id,name) gives alias author, name users, hint fk, inner
// set, and the children id and name.
SelectItem parseSelectItem(const QString &raw, int depth)
{
    const QString what = QStringLiteral("select");
    QString text = raw.trimmed();
    // Has to come before the name checks, which refuse "*". An aliased star such as "x:*"
    // therefore fails as a name.
    if (text == QLatin1String("*"))
        return SelectItem{SelectItem::Kind::Star, QStringLiteral("*"), {}, {}, false, {}};
    SelectItem item;
    const qsizetype paren = text.indexOf(u'(');
    QString head = paren < 0 ? text : text.left(paren);
    const qsizetype colon = head.indexOf(u':');
    // A single colon ends an alias, a double one is a cast. In "a::text" no alias is taken; in
    // "x:a::text" the alias x is cut off first. Both then meet the cast test with "::" still in
    // head.
    if (colon >= 0 && !(colon + 1 < head.size() && head[colon + 1] == u':')) {
        item.alias = checkedName(head.left(colon), what);
        head = head.mid(colon + 1);
    }
    if (head.contains(QLatin1String("::")))
        syntax(what, QStringLiteral("casts are not supported"));
    if (paren < 0) {
        item.kind = SelectItem::Kind::Column;
        item.name = checkedName(head, what);
        return item;
    }
    if (!text.endsWith(u')'))
        syntax(what, QStringLiteral("expected \")\" after \"%1\"").arg(head));
    item.kind = SelectItem::Kind::Embed;
    QStringList bangs = head.split(u'!');
    item.name = checkedName(bangs.takeFirst(), what);
    // "inner" and "left" are read as join kinds and so cannot serve as hints. If both are given,
    // the last one counts.
    for (const QString &b : bangs) {
        const QString hint = checkedName(b, what);
        if (hint == QLatin1String("inner"))
            item.inner = true;
        else if (hint == QLatin1String("left"))
            item.inner = false;
        else if (item.hint.isEmpty())
            item.hint = hint;
        else
            syntax(what, QStringLiteral("more than one hint for \"%1\"").arg(item.name));
    }
    // For "users(id)" paren is 5 and the size 9, so 9 - 5 - 2 = 2 characters, "id", are taken. For
    // "a(b)c(d)" this yields "b)c(d", which splitTopLevel refuses at its first ")".
    const QString inside = text.mid(paren + 1, text.size() - paren - 2);
    // Empty parentheses stand for all columns. The star must be put in here, since parseSelectList
    // refuses an empty item.
    item.children = parseSelectList(inside.trimmed().isEmpty() ? QStringLiteral("*") : inside, depth + 1);
    return item;
}

// Only the first dot after an optional "not." separates, so "not.eq.1.5" gives negated, Eq and the
// value "1.5". inLogic says that the expression was cut out of a logic list.
Condition parseLeaf(const QString &column, const QString &expression, bool inLogic)
{
    const QString what = QStringLiteral("filter");
    Condition c;
    c.column = column;
    QString rest = expression;
    // One "not." is taken; a second would be read as an operator and refused.
    if (rest.startsWith(QLatin1String("not."))) {
        c.negated = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(u'.');
    if (dot < 0)
        syntax(what, QStringLiteral("expected operator.value in \"%1\"").arg(expression));
    const QString opName = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    const std::optional<FilterOp> op = filterOp(opName);
    if (!op)
        syntax(what, QStringLiteral("unknown operator \"%1\"").arg(opName));
    c.op = *op;
    if (c.op == FilterOp::In) {
        if (!value.startsWith(u'(') || !value.endsWith(u')'))
            syntax(what, QStringLiteral("in needs a list in parentheses"));
        const QString inside = value.mid(1, value.size() - 2);
        // "in.()" is accepted and leaves values empty. Without this test splitTopLevel would
        // return one empty part, and the list would hold an empty string.
        if (!inside.trimmed().isEmpty()) {
            for (const QString &v : splitTopLevel(inside, what))
                c.values << unquote(v, what);
        }
    } else if (c.op == FilterOp::Is) {
        const std::optional<IsValue> is = isValue(value);
        if (!is)
            syntax(what, QStringLiteral("is takes null, true, false or unknown"));
        c.isValue = *is;
    } else {
        // In a logic list a value needs quotes to hold a comma, so they are removed. A top-level
        // value has the whole parameter to itself, and its quotes count as data.
        c.value = inLogic ? unquote(value, what) : value;
    }
    return c;
}

// The list (a.eq.1,not.or(b.gt.2,c.is.null)) becomes a group of one leaf and one negated Or group
// with two leaves of its own.
Condition parseLogic(bool isOr, bool negated, const QString &listText, int depth)
{
    const QString what = QStringLiteral("logic tree");
    checkDepth(depth, what);
    if (!listText.startsWith(u'(') || !listText.endsWith(u')'))
        syntax(what, QStringLiteral("expected a list in parentheses"));
    Condition group;
    group.kind = isOr ? Condition::Kind::Or : Condition::Kind::And;
    group.negated = negated;
    for (const QString &rawPart : splitTopLevel(listText.mid(1, listText.size() - 2), what)) {
        QString part = rawPart.trimmed();
        bool neg = false;
        // The "(" belongs to the prefix, so "or.eq.1" is still a leaf on a column named or. A
        // negated leaf has its "not." after the column, as in "a.not.eq.1", and is left to
        // parseLeaf.
        if (part.startsWith(QLatin1String("not.and(")) || part.startsWith(QLatin1String("not.or("))) {
            neg = true;
            part = part.mid(4);
        }
        if (part.startsWith(QLatin1String("and(")))
            group.children << parseLogic(false, neg, part.mid(3), depth + 1);
        else if (part.startsWith(QLatin1String("or(")))
            group.children << parseLogic(true, neg, part.mid(2), depth + 1);
        else {
            // The column ends at the first dot, so "children.x.eq.1" would make x the operator and
            // fail: leaves in a group carry no embed path.
            const qsizetype dot = part.indexOf(u'.');
            if (dot <= 0)
                syntax(what, QStringLiteral("expected column.operator.value in \"%1\"").arg(part));
            group.children << parseLeaf(checkedName(part.left(dot), what), part.mid(dot + 1), true);
        }
    }
    if (group.children.isEmpty())
        syntax(what, QStringLiteral("empty list"));
    return group;
}

QList<SelectItem> parseSelectList(const QString &text, int depth)
{
    const QString what = QStringLiteral("select");
    checkDepth(depth, what);
    QList<SelectItem> items;
    for (const QString &part : splitTopLevel(text, what)) {
        if (part.trimmed().isEmpty())
            syntax(what, QStringLiteral("empty item"));
        items << parseSelectItem(part, depth);
    }
    return items;
}

} // namespace

QList<SelectItem> RestQueryParser::parseSelect(const QString &text)
{
    return parseSelectList(text, 1);
}

// Logic keys are tested before the key is split, so a top-level "or" or "and" is read as a group,
// not as a column.
Condition RestQueryParser::parseFilter(const QString &key, const QString &value)
{
    if (key == QLatin1String("or") || key == QLatin1String("and"))
        return parseLogic(key == QLatin1String("or"), false, value, 1);
    if (key == QLatin1String("not.or") || key == QLatin1String("not.and"))
        return parseLogic(key == QLatin1String("not.or"), true, value, 1);
    // "children.is_active": a filter on the rows of the embed "children".
    QStringList path = key.split(u'.');
    // For "a.b.c" the column is c and the path a, b, outermost first as Condition::embed wants it.
    // A key without dots leaves the path empty.
    const QString column = path.takeLast();
    if (column == QLatin1String("or") || column == QLatin1String("and"))
        syntax(QStringLiteral("filter"), QStringLiteral("logic on embedded rows is not supported: \"%1\"").arg(key));
    // Not a filter on a column so named: these keys order or page the embedded rows.
    if (column == QLatin1String("order") || column == QLatin1String("limit") || column == QLatin1String("offset"))
        syntax(column, QStringLiteral("ordering or paging embedded rows is not supported: \"%1\"").arg(key));
    Condition leaf = parseLeaf(checkedName(column, QStringLiteral("filter")), value, false);
    for (const QString &embed : std::as_const(path))
        leaf.embed << checkedName(embed, QStringLiteral("filter"));
    return leaf;
}

QList<OrderTerm> RestQueryParser::parseOrder(const QString &text)
{
    QList<OrderTerm> terms;
    for (const QString &part : splitTopLevel(text, QStringLiteral("order"))) {
        const QStringList bits = part.trimmed().split(u'.');
        OrderTerm term;
        term.column = checkedName(bits.value(0), QStringLiteral("order"));
        for (qsizetype i = 1; i < bits.size(); ++i) {
            const QString &b = bits[i];
            // A direction may stand only right after the column, while a nulls word may follow it
            // or replace it: "name.desc.nullslast" and "name.nullsfirst" both pass. The tests on
            // nullsFirst ask whether it is set, not whether it is true, so a second nulls word is
            // refused even after "nullslast".
            if (b == QLatin1String("asc") && i == 1)
                term.descending = false;
            else if (b == QLatin1String("desc") && i == 1)
                term.descending = true;
            else if (b == QLatin1String("nullsfirst") && !term.nullsFirst)
                term.nullsFirst = true;
            else if (b == QLatin1String("nullslast") && !term.nullsFirst)
                term.nullsFirst = false;
            else
                syntax(QStringLiteral("order"), QStringLiteral("unexpected \"%1\"").arg(b));
        }
        terms << term;
    }
    return terms;
}

// Empty text, non-digits and numbers beyond 64 bits all clear ok and are refused like negative
// ones; 0 is accepted.
qint64 RestQueryParser::parseCount(const QString &name, const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0)
        syntax(name, QStringLiteral("\"%1\" is not a non-negative integer").arg(text));
    return n;
}

QStringList RestQueryParser::parseColumnList(const QString &name, const QString &text)
{
    QStringList columns;
    // The name check runs after unquoting, so quotes do not widen what a name may contain: "a b"
    // in quotes is still refused.
    for (const QString &part : splitTopLevel(text, name))
        columns << checkedName(unquote(part.trimmed(), name), name);
    return columns;
}

ReadQuery RestQueryParser::parseRead(const QList<std::pair<QString, QString>> &query, bool withSelect)
{
    // Of these only on_conflict and columns get as far as the contains test, as the others have
    // branches of their own. Unlisted, they would be parsed as filters on columns of that name.
    static const QStringList reserved{QStringLiteral("select"),      QStringLiteral("order"),
                                      QStringLiteral("limit"),       QStringLiteral("offset"),
                                      QStringLiteral("on_conflict"), QStringLiteral("columns")};
    ReadQuery read;
    bool selectSeen = false;
    // Repeated filters add up, even on the same column, as in a range of gte and lt. For a
    // repeated select, order, limit or offset the last one replaces the earlier.
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("select")) {
            read.select = parseSelect(value);
            selectSeen = true;
        } else if (key == QLatin1String("order")) {
            read.order = parseOrder(value);
        } else if (key == QLatin1String("limit")) {
            read.limit = parseCount(key, value);
        } else if (key == QLatin1String("offset")) {
            read.offset = parseCount(key, value);
        } else if (!reserved.contains(key)) {
            read.filters << parseFilter(key, value);
        }
    }
    // The star stands in only for a select that was not sent; a select sent empty has already been
    // refused by parseSelect.
    if (!selectSeen && withSelect)
        read.select = {SelectItem{SelectItem::Kind::Star, QStringLiteral("*"), {}, {}, false, {}}};
    return read;
}

} // namespace zumbel::backend
