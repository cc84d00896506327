/*
 * Builds row conditions as small expression trees and turns them into a WHERE clause with its
 * bound values. The factories make one-node filters, the operators join them under a new parent
 * that shares both subtrees, and render walks the result left to right. Column names are looked up
 * in the table only at rendering, so a filter is not tied to a table when built. Values never
 * enter the SQL text.
 */
#include "platform/sqlite/filter.h"

#include "platform/sqlite/table_def.h"

namespace zumbel::platform::sqlite {

struct Filter::Node {
    enum class Kind { Compare, IsNull, IsNotNull, And, Or } kind;
    QString column;
    // Not owned: the pointer must outlive the node, which the string literals passed by eq to ge
    // do.
    const char *op = nullptr;
    SqlValue value;
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

namespace {

void renderNode(const Filter::Node &node, const TableDef &table, QString &sql, std::vector<SqlValue> &params)
{
    using Kind = Filter::Node::Kind;
    switch (node.kind) {
    case Kind::Compare:
        sql += quoteIdentifier(table.requireColumn(node.column).name) + QLatin1Char(' ') + QLatin1String(node.op) +
            QStringLiteral(" ?");
        // Pushed in the same order as the question marks are written, since SQLite numbers them
        // from left to right; values already in params keep their earlier places.
        params.push_back(node.value);
        return;
    case Kind::IsNull:
        sql += quoteIdentifier(table.requireColumn(node.column).name) + QStringLiteral(" IS NULL");
        return;
    case Kind::IsNotNull:
        sql += quoteIdentifier(table.requireColumn(node.column).name) + QStringLiteral(" IS NOT NULL");
        return;
    case Kind::And:
    case Kind::Or:
        // Parentheses keep the tree's grouping, as AND binds tighter than OR in SQL: (a = 1 || b =
        // 2) && c = 3 gives ((a = ? OR b = ?) AND c = ?) with 1, 2, 3.
        sql += QLatin1Char('(');
        renderNode(*node.left, table, sql, params);
        sql += node.kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        renderNode(*node.right, table, sql, params);
        sql += QLatin1Char(')');
        return;
    }
}

} // namespace

Filter Filter::compare(const QString &column, const char *op, SqlValue value)
{
    auto node = std::make_shared<Node>(Node{Node::Kind::Compare, column, op, std::move(value), {}, {}});
    return Filter(std::move(node));
}

Filter Filter::eq(const QString &column, SqlValue value)
{
    return compare(column, "=", std::move(value));
}
Filter Filter::ne(const QString &column, SqlValue value)
{
    return compare(column, "<>", std::move(value));
}
Filter Filter::lt(const QString &column, SqlValue value)
{
    return compare(column, "<", std::move(value));
}
Filter Filter::le(const QString &column, SqlValue value)
{
    return compare(column, "<=", std::move(value));
}
Filter Filter::gt(const QString &column, SqlValue value)
{
    return compare(column, ">", std::move(value));
}
Filter Filter::ge(const QString &column, SqlValue value)
{
    return compare(column, ">=", std::move(value));
}

// Needs its own node kind because in SQL a comparison with NULL, even = NULL, is never true.
Filter Filter::isNull(const QString &column)
{
    return Filter(std::make_shared<Node>(Node{Node::Kind::IsNull, column, nullptr, {}, {}, {}}));
}

Filter Filter::isNotNull(const QString &column)
{
    return Filter(std::make_shared<Node>(Node{Node::Kind::IsNotNull, column, nullptr, {}, {}, {}}));
}

Filter operator&&(const Filter &a, const Filter &b)
{
    // An empty side adds no restriction, so the other is returned unchanged; And and Or nodes thus
    // always have both children, which renderNode dereferences unchecked.
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return Filter(
        std::make_shared<Filter::Node>(Filter::Node{Filter::Node::Kind::And, {}, nullptr, {}, a.node_, b.node_}));
}

Filter operator||(const Filter &a, const Filter &b)
{
    // An empty side matches everything, and so does the whole.
    if (a.empty() || b.empty())
        return Filter();
    return Filter(
        std::make_shared<Filter::Node>(Filter::Node{Filter::Node::Kind::Or, {}, nullptr, {}, a.node_, b.node_}));
}

void Filter::render(const TableDef &table, QString &sql, std::vector<SqlValue> &params) const
{
    if (!node_)
        return;
    sql += QStringLiteral(" WHERE ");
    renderNode(*node_, table, sql, params);
}

} // namespace zumbel::platform::sqlite
