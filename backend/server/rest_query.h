// The parsed form of a PostgREST-style request: what the URL, the query and the
// headers say, typed, before any name is checked against the catalog.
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
    bool operator==(const SelectItem &) const = default;
};

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, In, Is };

// The right side of `is`.
enum class IsValue { Null, True, False, Unknown };

struct Condition {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negated = false;
    QString column;
    FilterOp op = FilterOp::Eq;
    QString value; // eq neq gt gte lt lte like ilike
    QStringList values; // in
    IsValue isValue = IsValue::Null; // is
    QList<Condition> children; // and, or
    // A top-level leaf that filters embedded rows: the keys of the embeds in
    // the select, outermost first ("children.is_active=eq.true").
    QStringList embed;

    bool operator==(const Condition &) const = default;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;

    bool operator==(const OrderTerm &) const = default;
};

struct ReadQuery {
    QList<SelectItem> select;
    QList<Condition> filters; // all must hold
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;

    bool operator==(const ReadQuery &) const = default;
};

// The Accept type that asks for one object instead of an array.
inline constexpr char kObjectMediaType[] = "application/vnd.pgrst.object+json";

enum class RestMethod { Get, Head, Post, Patch, Delete };

enum class Conflict { None, Merge, Ignore };

// One /rest/v1 request as its path, query and headers state it.
struct RestRequest {
    enum class Target { Table, Function };
    Target target = Target::Table;
    QString name; // the table, or the function after "rpc/"
    RestMethod method = RestMethod::Get;

    // Table requests only. select is empty when nothing is to be answered
    // (a write without return=representation).
    ReadQuery query;
    std::optional<QStringList> columns; // ?columns= of an insert
    std::optional<QStringList> onConflict; // ?on_conflict=

    // Headers.
    bool representation = false; // Prefer: return=representation
    Conflict conflict = Conflict::None;
    bool singular = false; // Accept: kObjectMediaType

    // Whether the answer is rows (reads, and writes that return them).
    bool answersRows() const { return method == RestMethod::Get || method == RestMethod::Head || representation; }
    bool operator==(const RestRequest &) const = default;
};

} // namespace zumbel::backend
