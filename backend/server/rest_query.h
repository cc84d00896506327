// The parsed form of a PostgREST-style request: select tree, filters, order,
// limit. Names here are still unchecked; the SQL builder checks them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel::backend {

struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name;
    QString alias;
    QString hint;
    bool inner = false;
    QList<SelectItem> children;

    QString key() const { return alias.isEmpty() ? name : alias; }
};

struct Condition {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negated = false;
    QString column;
    QString op; // eq neq gt gte lt lte like ilike in is
    QString value;
    QStringList values; // in
    QList<Condition> children;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct ReadQuery {
    QList<SelectItem> select;
    QList<Condition> filters; // all must hold
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

} // namespace zumbel::backend
