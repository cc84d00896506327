// WHERE conditions, ordering and limits of a select. Values are always bound
// as parameters; column names are checked against the table declaration.
#pragma once

#include "platform/sqlite/sql_value.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace zumbel::platform::sqlite {

class TableDef;

class Filter {
public:
    // No condition: matches every row.
    Filter() = default;

    static Filter eq(const QString &column, SqlValue value);
    static Filter ne(const QString &column, SqlValue value);
    static Filter lt(const QString &column, SqlValue value);
    static Filter le(const QString &column, SqlValue value);
    static Filter gt(const QString &column, SqlValue value);
    static Filter ge(const QString &column, SqlValue value);
    static Filter isNull(const QString &column);
    static Filter isNotNull(const QString &column);

    friend Filter operator&&(const Filter &a, const Filter &b);
    friend Filter operator||(const Filter &a, const Filter &b);

    bool empty() const { return !node_; }
    // Appends " WHERE <condition>" and its parameters; nothing when empty.
    void render(const TableDef &table, QString &sql, std::vector<SqlValue> &params) const;

    struct Node;

private:
    explicit Filter(std::shared_ptr<const Node> node) : node_(std::move(node)) { }
    static Filter compare(const QString &column, const char *op, SqlValue value);

    std::shared_ptr<const Node> node_;
};

// OrderTerm and Query have constructors on purpose: GCC 12 destroys aggregate
// temporaries twice when they are made inside a co_await expression.
struct OrderTerm {
    OrderTerm(QString c, bool d = false) : column(std::move(c)), descending(d) { }
    QString column;
    bool descending;
};

inline OrderTerm asc(const QString &column)
{
    return {column, false};
}
inline OrderTerm desc(const QString &column)
{
    return {column, true};
}

struct Query {
    Query(Filter w = {}, std::vector<OrderTerm> o = {}, std::optional<qint64> l = {})
        : where(std::move(w)), orderBy(std::move(o)), limit(l)
    {
    }
    Filter where;
    std::vector<OrderTerm> orderBy;
    std::optional<qint64> limit;
};

} // namespace zumbel::platform::sqlite
