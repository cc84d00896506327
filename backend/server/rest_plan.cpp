/*
 * Resolves the names of a parsed request against the catalog and yields plans that point straight
 * at tables, columns and keys; an unknown name throws, so a finished plan holds none. Reading and
 * writing share the same steps: select() and embed() call each other down the tree of embeds, and
 * condition() and filters() do so down the tree of conditions. Filters on an embed are sorted out
 * from those on the table itself and hung on the embed they name. Plans hold plain pointers into
 * the catalog, so it must outlive them.
 */
#include "backend/server/rest_plan.h"

#include "backend/server/api_error.h"

#include <algorithm>

namespace zumbel::backend {

namespace {

const Column &queryColumn(const Table &table, const QString &name)
{
    const Column *c = table.column(name);
    if (!c)
        throw ApiError::unknownColumn(table.name, name);
    return *c;
}

} // namespace

const Table &RestPlanner::table(const QString &name) const
{
    const Table *t = catalog_.table(name);
    if (!t)
        throw ApiError::unknownTable(name);
    return *t;
}

QList<PlannedSelect> RestPlanner::select(const Table &table, const QList<SelectItem> &items) const
{
    QList<PlannedSelect> planned;
    for (const SelectItem &item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            // A default-constructed item stands for the star; no column is looked up for it.
            planned << PlannedSelect();
            break;
        case SelectItem::Kind::Column: {
            PlannedSelect column;
            column.kind = SelectItem::Kind::Column;
            column.key = item.key();
            column.column = &queryColumn(table, item.name);
            planned << column;
            break;
        }
        case SelectItem::Kind::Embed:
            planned << embed(table, item);
            break;
        }
    }
    // Because embed() comes back here for its children, an embed that selects nothing is refused
    // as well.
    if (planned.isEmpty())
        throw ApiError::badSyntax(QStringLiteral("select"), QStringLiteral("empty select"));
    return planned;
}

PlannedSelect RestPlanner::embed(const Table &parent, const SelectItem &item) const
{
    const Table *target = catalog_.table(item.name);
    if (!target)
        throw ApiError::noRelationship(parent.name, item.name, item.hint);
    // A hint is either the key's name or its one column. A key over two columns can be picked by
    // name only, since its column list never equals a list of one.
    auto matches = [&](const ForeignKey *fk) {
        return item.hint.isEmpty() || fk->name == item.hint || fk->columns == QStringList{item.hint};
    };
    // To-one: the parent's key points at the target; to-many: the other way.
    QList<const ForeignKey *> toOne;
    // For a table that refers to itself both lookups below return the same keys. The contains()
    // test keeps such a key from being counted twice, which would make it ambiguous; it stays on
    // the to-one side.
    QList<const ForeignKey *> toMany;
    for (const ForeignKey *fk : catalog_.keysFrom(parent.name, target->name)) {
        if (matches(fk))
            toOne << fk;
    }
    for (const ForeignKey *fk : catalog_.keysFrom(target->name, parent.name)) {
        if (matches(fk) && !toOne.contains(fk))
            toMany << fk;
    }
    if (toOne.size() + toMany.size() == 0)
        throw ApiError::noRelationship(parent.name, item.name, item.hint);
    // Exactly one key must remain. Two keys from orders to addresses, say for billing and
    // shipping, end here until a hint picks one.
    if (toOne.size() + toMany.size() > 1)
        throw ApiError::ambiguousRelationship(parent.name, item.name);
    PlannedSelect planned;
    planned.kind = SelectItem::Kind::Embed;
    planned.key = item.key();
    planned.target = target;
    // One key is left at this point, so an empty to-one list means that it is in the other.
    planned.many = toOne.isEmpty();
    planned.foreignKey = planned.many ? toMany.first() : toOne.first();
    planned.inner = item.inner;
    planned.children = select(*target, item.children);
    return planned;
}

PlannedCondition RestPlanner::condition(const Table &table, const Condition &c) const
{
    PlannedCondition planned;
    planned.kind = c.kind;
    planned.negated = c.negated;
    // A group has no column of its own: only its children are planned, against the same table, and
    // the leaf fields are left at their defaults.
    if (c.kind != Condition::Kind::Leaf) {
        planned.children = filters(table, c.children);
        return planned;
    }
    planned.column = &queryColumn(table, c.column);
    planned.op = c.op;
    planned.value = c.value;
    planned.values = c.values;
    planned.isValue = c.isValue;
    return planned;
}

// Plans the conditions on the table itself and skips those addressed to an embed. The skipped ones
// must be handled elsewhere, by selectFiltered() or by the refusal in returning(), or they would
// be lost without a word.
QList<PlannedCondition> RestPlanner::filters(const Table &table, const QList<Condition> &conditions) const
{
    QList<PlannedCondition> planned;
    for (const Condition &c : conditions)
        if (c.embed.isEmpty())
            planned << condition(table, c);
    return planned;
}

QList<PlannedSelect> RestPlanner::selectFiltered(const Table &table, const QList<SelectItem> &items,
                                                 const QList<Condition> &conditions) const
{
    QList<PlannedSelect> planned = select(table, items);
    for (const Condition &c : conditions) {
        if (c.embed.isEmpty())
            continue;
        // Walks down one embed per key of the path: for {"a", "b"} it finds embed a at the top,
        // then b among a's children. The keys are those of the output, as given by item.key(). A
        // step that finds nothing means the filter names an embed that was not selected.
        QList<PlannedSelect> *level = &planned;
        PlannedSelect *embed = nullptr;
        for (const QString &key : c.embed) {
            const auto found = std::find_if(level->begin(), level->end(), [&key](const PlannedSelect &s) {
                return s.kind == SelectItem::Kind::Embed && s.key == key;
            });
            if (found == level->end())
                throw ApiError::notEmbedded(key);
            embed = &*found;
            level = &embed->children;
        }
        Condition own = c;
        own.embed.clear();
        // Columns are looked up in the embed's target, not in the outer table, so the same column
        // name may exist in both.
        embed->filters << condition(*embed->target, own);
    }
    return planned;
}

ReadPlan RestPlanner::read(const Table &table, const RestRequest &request) const
{
    ReadPlan plan;
    plan.table = &table;
    // The whole filter list goes to both calls: this one takes the conditions on embeds, the next
    // one those on the table.
    plan.select = selectFiltered(table, request.query.select, request.query.filters);
    plan.filters = filters(table, request.query.filters);
    for (const OrderTerm &t : request.query.order)
        plan.order << PlannedOrder{&queryColumn(table, t.column), t.descending, t.nullsFirst};
    plan.limit = request.query.limit;
    plan.offset = request.query.offset;
    return plan;
}

std::optional<QList<PlannedSelect>> RestPlanner::returning(const Table &table, const RestRequest &request) const
{
    // When no rows are asked for there is no select tree to hang a filter on an embed on. It is
    // refused here, as filters() would drop it and the write would then reach more rows than the
    // client meant.
    if (!request.representation) {
        for (const Condition &c : request.query.filters)
            if (!c.embed.isEmpty())
                throw ApiError::notEmbedded(c.embed.first());
        return std::nullopt;
    }
    return selectFiltered(table, request.query.select, request.query.filters);
}

// Like queryColumn() for a list of names, but with an error of its own that tells the client the
// fault is in the body. The order of the names is kept.
QList<const Column *> RestPlanner::bodyColumns(const Table &table, const QStringList &names) const
{
    QList<const Column *> columns;
    for (const QString &name : names) {
        const Column *c = table.column(name);
        if (!c)
            throw ApiError::unknownBodyColumn(table.name, name);
        columns << c;
    }
    return columns;
}

WritePlan RestPlanner::insert(const Table &table, const RestRequest &request, const QStringList &bodyColumns) const
{
    WritePlan plan;
    plan.table = &table;
    // An explicit columns parameter takes precedence over the keys found in the body. The
    // parameter bodyColumns hides the method of that name, hence "this->".
    plan.columns = this->bodyColumns(table, request.columns ? *request.columns : bodyColumns);
    plan.conflict = request.conflict;
    // Conflict columns are planned only when a resolution was asked for; on_conflict without one
    // has no effect on the plan. Without on_conflict the primary key is used, and a table that has
    // none can't resolve duplicates.
    if (plan.conflict != Conflict::None) {
        for (const QString &name : request.onConflict ? *request.onConflict : table.primaryKey)
            plan.conflictColumns << &queryColumn(table, name);
        if (plan.conflictColumns.isEmpty())
            throw ApiError::badSyntax(QStringLiteral("on_conflict"),
                                      QStringLiteral("table %1 has no primary key").arg(table.name));
    }
    plan.returning = returning(table, request);
    return plan;
}

WritePlan RestPlanner::update(const Table &table, const RestRequest &request, const QStringList &bodyColumns) const
{
    WritePlan plan;
    plan.table = &table;
    plan.columns = this->bodyColumns(table, bodyColumns);
    // Takes only the table's own filters; when there are none the list is empty, and the plan
    // names no restriction on the rows.
    plan.filters = filters(table, request.query.filters);
    plan.returning = returning(table, request);
    return plan;
}

WritePlan RestPlanner::remove(const Table &table, const RestRequest &request) const
{
    WritePlan plan;
    plan.table = &table;
    plan.filters = filters(table, request.query.filters);
    plan.returning = returning(table, request);
    return plan;
}

// Picks the overload by argument names alone, not by types. Each given name must exist in the
// function, and each argument without a default must be given.
RpcPlan RestPlanner::rpc(const QString &name, const QStringList &argNames) const
{
    QList<const Function *> candidates;
    for (const Function *f : catalog_.functions(name)) {
        QStringList names;
        for (const FunctionArg &a : f->args)
            names << a.name;
        bool fits = std::all_of(argNames.begin(), argNames.end(), [&](const QString &k) { return names.contains(k); });
        // Defaults belong to the last arguments, as Postgres requires. With arguments (a, b, c)
        // and one default, i runs over 0 and 1: a call with {a, b} fits, one with {a, c} does not
        // because b is missing.
        for (qsizetype i = 0; fits && i < f->args.size() - f->defaults; ++i)
            fits = argNames.contains(f->args[i].name);
        if (fits)
            candidates << f;
    }
    if (candidates.isEmpty())
        throw ApiError::unknownFunction(name, argNames);
    // Defaults can make two overloads fit: f(a) and f(a, b default) both accept a call with only
    // a. It is refused rather than decided by the catalog's order.
    if (candidates.size() > 1)
        throw ApiError::ambiguousFunction(name);
    return RpcPlan{candidates.first(), argNames};
}

} // namespace zumbel::backend
