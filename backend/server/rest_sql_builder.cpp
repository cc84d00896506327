#include "backend/server/rest_sql_builder.h"

namespace zumbel::backend {

namespace {

QString arrayLiteral(const QStringList &values)
{
    QStringList quoted;
    for (QString v : values) {
        v.replace(u'\\', QLatin1String("\\\\"));
        v.replace(u'"', QLatin1String("\\\""));
        quoted << u'"' + v + u'"';
    }
    return u'{' + quoted.join(u',') + u'}';
}

QString comparison(FilterOp op)
{
    switch (op) {
    case FilterOp::Eq:
        return QStringLiteral("=");
    case FilterOp::Neq:
        return QStringLiteral("<>");
    case FilterOp::Gt:
        return QStringLiteral(">");
    case FilterOp::Gte:
        return QStringLiteral(">=");
    case FilterOp::Lt:
        return QStringLiteral("<");
    case FilterOp::Lte:
        return QStringLiteral("<=");
    case FilterOp::Like:
        return QStringLiteral("like");
    case FilterOp::Ilike:
        return QStringLiteral("ilike");
    case FilterOp::In:
    case FilterOp::Is:
        break;
    }
    return {};
}

QString isLiteral(IsValue value)
{
    switch (value) {
    case IsValue::Null:
        return QStringLiteral("null");
    case IsValue::True:
        return QStringLiteral("true");
    case IsValue::False:
        return QStringLiteral("false");
    case IsValue::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString tableName(const Table &table)
{
    return QStringLiteral("public.") + RestSqlBuilder::quoteIdent(table.name);
}

QStringList quotedColumns(const QList<const Column *> &columns)
{
    QStringList quoted;
    for (const Column *c : columns)
        quoted << RestSqlBuilder::quoteIdent(c->name);
    return quoted;
}

} // namespace

QString RestSqlBuilder::quoteIdent(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QLatin1String("\"\""));
    return u'"' + escaped + u'"';
}

QString RestSqlBuilder::param(const QString &value)
{
    params_.push_back(PgParam::text(value));
    return QStringLiteral("$%1").arg(params_.size());
}

QString RestSqlBuilder::nextAlias()
{
    return QStringLiteral("_t%1").arg(++aliases_);
}

QString RestSqlBuilder::selectList(const QString &alias, const QList<PlannedSelect> &items, QStringList *innerJoins)
{
    QStringList parts;
    for (const PlannedSelect &item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            parts << alias + QStringLiteral(".*");
            break;
        case SelectItem::Kind::Column:
            parts << alias + u'.' + quoteIdent(item.column->name) + QStringLiteral(" as ") + quoteIdent(item.key);
            break;
        case SelectItem::Kind::Embed:
            parts << embed(alias, item, innerJoins) + QStringLiteral(" as ") + quoteIdent(item.key);
            break;
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString RestSqlBuilder::embed(const QString &parentAlias, const PlannedSelect &item, QStringList *innerJoins)
{
    const ForeignKey &fk = *item.foreignKey;
    const QString alias = nextAlias();
    QStringList join;
    for (qsizetype i = 0; i < fk.columns.size(); ++i) {
        const QString childCol = item.many ? fk.columns[i] : fk.refColumns[i];
        const QString parentCol = item.many ? fk.refColumns[i] : fk.columns[i];
        join << alias + u'.' + quoteIdent(childCol) + QStringLiteral(" = ") + parentAlias + u'.' +
                quoteIdent(parentCol);
    }
    QStringList nestedInner;
    const QString list = selectList(alias, item.children, &nestedInner);
    for (const PlannedCondition &c : item.filters)
        join << condition(alias, c);
    QString where = join.join(QStringLiteral(" and "));
    for (const QString &n : nestedInner)
        where += QStringLiteral(" and ") + n;
    const QString from = tableName(*item.target) + u' ' + alias;
    if (item.inner)
        innerJoins->append(QStringLiteral("exists (select 1 from %1 where %2)").arg(from, where));
    if (item.many)
        return QStringLiteral("(select coalesce(json_agg(_e), '[]'::json) from (select %1 from %2 where %3) _e)")
            .arg(list, from, where);
    return QStringLiteral("(select row_to_json(_e) from (select %1 from %2 where %3 limit 1) _e)")
        .arg(list, from, where);
}

QString RestSqlBuilder::condition(const QString &alias, const PlannedCondition &c)
{
    QString sql;
    if (c.kind != Condition::Kind::Leaf) {
        QStringList parts;
        for (const PlannedCondition &child : c.children)
            parts << condition(alias, child);
        sql = u'(' + parts.join(c.kind == Condition::Kind::Or ? QStringLiteral(" or ") : QStringLiteral(" and ")) +
            u')';
    } else {
        const QString col = alias + u'.' + quoteIdent(c.column->name);
        if (c.op == FilterOp::Is) {
            sql = col + QStringLiteral(" is ") + isLiteral(c.isValue);
        } else if (c.op == FilterOp::In) {
            sql = c.values.isEmpty() ? QStringLiteral("false")
                                     : col + QStringLiteral(" = any(") + param(arrayLiteral(c.values)) + u')';
        } else if (c.op == FilterOp::Like || c.op == FilterOp::Ilike) {
            QString pattern = c.value;
            pattern.replace(u'*', u'%');
            sql = col + u' ' + comparison(c.op) + u' ' + param(pattern);
        } else {
            sql = col + u' ' + comparison(c.op) + u' ' + param(c.value);
        }
    }
    return c.negated ? QStringLiteral("not ") + sql : sql;
}

QString RestSqlBuilder::whereClause(const QString &alias, const QList<PlannedCondition> &filters)
{
    QStringList parts;
    for (const PlannedCondition &c : filters)
        parts << condition(alias, c);
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

BuiltSql RestSqlBuilder::finish(const QString &sql)
{
    BuiltSql built{sql.toUtf8(), std::move(params_)};
    params_.clear();
    aliases_ = 0;
    return built;
}

QString RestSqlBuilder::wrapResult(const QString &source, const WritePlan &plan)
{
    if (!plan.returning)
        return QStringLiteral("select count(*)::int, null::text, null::text from %1").arg(source);
    QStringList inner;
    const QString list = selectList(QStringLiteral("_t0"), *plan.returning, &inner);
    return QStringLiteral("select count(*)::int, coalesce(json_agg(_r), '[]'::json)::text, (json_agg(_r) -> 0)::text "
                          "from (select %1 from %2 _t0%3) _r")
        .arg(list, source,
             inner.isEmpty() ? QString() : QStringLiteral(" where ") + inner.join(QStringLiteral(" and ")));
}

BuiltSql RestSqlBuilder::read(const ReadPlan &plan)
{
    QStringList inner;
    const QString list = selectList(QStringLiteral("_t0"), plan.select, &inner);
    QString where = whereClause(QStringLiteral("_t0"), plan.filters);
    for (const QString &n : inner)
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + n;
    QStringList order;
    for (const PlannedOrder &t : plan.order) {
        QString term = QStringLiteral("_t0.") + quoteIdent(t.column->name) +
            (t.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
        if (t.nullsFirst)
            term += *t.nullsFirst ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
        order << term;
    }
    QString tail = order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    if (plan.limit)
        tail += QStringLiteral(" limit ") + param(QString::number(*plan.limit)) + QStringLiteral("::bigint");
    if (plan.offset)
        tail += QStringLiteral(" offset ") + param(QString::number(*plan.offset)) + QStringLiteral("::bigint");
    const QString sql = QStringLiteral(
                            "select count(*)::int, coalesce(json_agg(_r), '[]'::json)::text, (json_agg(_r) -> 0)::text "
                            "from (select %1 from %2 _t0%3%4) _r")
                            .arg(list, tableName(*plan.table), where, tail);
    return finish(sql);
}

BuiltSql RestSqlBuilder::insert(const WritePlan &plan, const QByteArray &rowsJson)
{
    const QString target = tableName(*plan.table);
    const QStringList cols = quotedColumns(plan.columns);
    QString statement;
    if (cols.isEmpty()) {
        statement = QStringLiteral("insert into %1 default values").arg(target);
    } else {
        statement = QStringLiteral("insert into %1 (%2) select %2 from json_populate_recordset(null::%1, %3::json)")
                        .arg(target, cols.join(QStringLiteral(", ")), param(QString::fromUtf8(rowsJson)));
    }
    if (plan.conflict != Conflict::None) {
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral(" = excluded.") + c;
        statement += QStringLiteral(" on conflict (%1) ").arg(quotedColumns(plan.conflictColumns).join(u", "));
        statement += plan.conflict == Conflict::Ignore || sets.isEmpty()
            ? QStringLiteral("do nothing")
            : QStringLiteral("do update set ") + sets.join(QStringLiteral(", "));
    }
    return finish(QStringLiteral("with _w as (%1 returning *) ").arg(statement) +
                  wrapResult(QStringLiteral("_w"), plan));
}

BuiltSql RestSqlBuilder::update(const WritePlan &plan, const QByteArray &objectJson)
{
    QStringList sets;
    for (const QString &c : quotedColumns(plan.columns))
        sets << c + QStringLiteral(" = _b.") + c;
    const QString target = tableName(*plan.table);
    const QString body = param(QString::fromUtf8(objectJson));
    const QString where = whereClause(QStringLiteral("_u"), plan.filters);
    const QString statement =
        QStringLiteral("update %1 as _u set %2 from json_populate_record(null::%1, %3::json) _b%4 returning _u.*")
            .arg(target, sets.join(QStringLiteral(", ")), body, where);
    return finish(QStringLiteral("with _w as (%1) ").arg(statement) + wrapResult(QStringLiteral("_w"), plan));
}

BuiltSql RestSqlBuilder::remove(const WritePlan &plan)
{
    const QString statement = QStringLiteral("delete from %1 as _u%2 returning _u.*")
                                  .arg(tableName(*plan.table), whereClause(QStringLiteral("_u"), plan.filters));
    return finish(QStringLiteral("with _w as (%1) ").arg(statement) + wrapResult(QStringLiteral("_w"), plan));
}

BuiltSql RestSqlBuilder::rpc(const RpcPlan &plan, const QByteArray &argsJson)
{
    const Function &function = *plan.function;
    QStringList defs;
    QStringList call;
    for (const FunctionArg &arg : function.args) {
        if (!plan.argNames.contains(arg.name))
            continue;
        defs << quoteIdent(arg.name) + u' ' + arg.typeName;
        call << quoteIdent(arg.name) + QStringLiteral(" := _a.") + quoteIdent(arg.name);
    }
    const QString fn = QStringLiteral("public.") + quoteIdent(function.name) + u'(' + call.join(QStringLiteral(", ")) +
        u')';
    const QString from = defs.isEmpty() ? QString()
                                        : QStringLiteral(" from json_to_record(%1::json) as _a(%2)")
                                              .arg(param(QString::fromUtf8(argsJson)), defs.join(QStringLiteral(", ")));
    QString sql;
    if (function.returnsVoid) {
        sql = QStringLiteral("select 0, null::text, null::text from (select %1%2) _v").arg(fn, from);
    } else if (function.returnsSet) {
        const QString source = defs.isEmpty() ? fn + QStringLiteral(" _r")
                                              : from.mid(6) + QStringLiteral(", lateral ") + fn + QStringLiteral(" _r");
        sql = QStringLiteral("select count(*)::int, coalesce(json_agg(_r), '[]'::json)::text, null::text from %1")
                  .arg(source);
    } else if (function.returnsRow) {
        const QString source = defs.isEmpty() ? fn + QStringLiteral(" _r")
                                              : from.mid(6) + QStringLiteral(", lateral ") + fn + QStringLiteral(" _r");
        sql = QStringLiteral("select 1, to_json(_r)::text, null::text from %1").arg(source);
    } else {
        sql = QStringLiteral("select 1, to_json(%1)::text, null::text%2").arg(fn, from);
    }
    return finish(sql);
}

} // namespace zumbel::backend
