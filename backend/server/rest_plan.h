// Second stage of a /rest/v1 request: a RestRequest resolved against the
// catalog. Every table, column, relationship and function a request names is
// found here or refused with its ApiError; what comes out points into the
// catalog, so the SQL builder only has to write it down.
#pragma once

#include "backend/server/catalog.h"
#include "backend/server/rest_query.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace zumbel::backend {

struct PlannedCondition {
    Condition::Kind kind = Condition::Kind::Leaf;
    bool negated = false;
    const Column *column = nullptr;
    FilterOp op = FilterOp::Eq;
    QString value;
    QStringList values;
    IsValue isValue = IsValue::Null;
    QList<PlannedCondition> children;
};

struct PlannedSelect {
    SelectItem::Kind kind = SelectItem::Kind::Star;
    QString key; // the output name
    const Column *column = nullptr; // Column
    const Table *target = nullptr; // Embed: the embedded table
    const ForeignKey *foreignKey = nullptr; // Embed: the key joining it
    bool many = false; // Embed: the target's rows point at the parent
    bool inner = false; // Embed: parent rows without a match are left out
    QList<PlannedSelect> children; // Embed
    QList<PlannedCondition> filters; // Embed: which of the target's rows it holds
};

struct PlannedOrder {
    const Column *column = nullptr;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct ReadPlan {
    const Table *table = nullptr;
    QList<PlannedSelect> select;
    QList<PlannedCondition> filters;
    QList<PlannedOrder> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

// Inserts, updates and deletes; returning is absent when only a count is answered.
struct WritePlan {
    const Table *table = nullptr;
    QList<const Column *> columns; // insert, update
    Conflict conflict = Conflict::None;
    QList<const Column *> conflictColumns; // insert with a resolution
    QList<PlannedCondition> filters; // update, delete
    std::optional<QList<PlannedSelect>> returning;
};

struct RpcPlan {
    const Function *function = nullptr;
    QStringList argNames; // the arguments given, a subset of the function's
};

class RestPlanner {
public:
    explicit RestPlanner(const Catalog &catalog) : catalog_(catalog) { }

    const Table &table(const QString &name) const;
    ReadPlan read(const Table &table, const RestRequest &request) const;
    // bodyColumns: the keys of the body's objects, in first-seen order.
    WritePlan insert(const Table &table, const RestRequest &request, const QStringList &bodyColumns) const;
    WritePlan update(const Table &table, const RestRequest &request, const QStringList &bodyColumns) const;
    WritePlan remove(const Table &table, const RestRequest &request) const;
    RpcPlan rpc(const QString &name, const QStringList &argNames) const;

private:
    QList<PlannedSelect> select(const Table &table, const QList<SelectItem> &items) const;
    // The select with the embedded-row filters among conditions placed on its embeds.
    QList<PlannedSelect> selectFiltered(const Table &table, const QList<SelectItem> &items,
                                        const QList<Condition> &conditions) const;
    PlannedSelect embed(const Table &parent, const SelectItem &item) const;
    // The conditions on the table's own rows; those on embedded rows are left out.
    QList<PlannedCondition> filters(const Table &table, const QList<Condition> &conditions) const;
    PlannedCondition condition(const Table &table, const Condition &c) const;
    std::optional<QList<PlannedSelect>> returning(const Table &table, const RestRequest &request) const;
    QList<const Column *> bodyColumns(const Table &table, const QStringList &names) const;

    const Catalog &catalog_;
};

} // namespace zumbel::backend
