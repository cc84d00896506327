#include "backend/server/rest_sql_builder.h"

#include "backend/server/api_error.h"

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

} // namespace

QString RestSqlBuilder::quoteIdent(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QLatin1String("\"\""));
    return u'"' + escaped + u'"';
}

const Column &RestSqlBuilder::column(const Table &table, const QString &name) const
{
    const Column *c = table.column(name);
    if (!c)
        throw ApiError(400, QStringLiteral("42703"),
                       QStringLiteral("column %1.%2 does not exist").arg(table.name, name));
    return *c;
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

QString RestSqlBuilder::selectList(const Table &table, const QString &alias, const QList<SelectItem> &items,
                                   QStringList *innerJoins)
{
    QStringList parts;
    for (const SelectItem &item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            parts << alias + QStringLiteral(".*");
            break;
        case SelectItem::Kind::Column:
            parts << alias + u'.' + quoteIdent(column(table, item.name).name) + QStringLiteral(" as ") +
                    quoteIdent(item.key());
            break;
        case SelectItem::Kind::Embed:
            parts << embed(table, alias, item, innerJoins) + QStringLiteral(" as ") + quoteIdent(item.key());
            break;
        }
    }
    if (parts.isEmpty())
        throw ApiError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse select\""),
                       QStringLiteral("empty select"));
    return parts.join(QStringLiteral(", "));
}

QString RestSqlBuilder::embed(const Table &parent, const QString &parentAlias, const SelectItem &item,
                              QStringList *innerJoins)
{
    const Table *target = catalog_.table(item.name);
    if (!target)
        throw ApiError(400, QStringLiteral("PGRST200"),
                       QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                           .arg(parent.name, item.name));
    auto matches = [&](const ForeignKey *fk) {
        return item.hint.isEmpty() || fk->name == item.hint || fk->columns == QStringList{item.hint};
    };
    QList<const ForeignKey *> toOne;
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
        throw ApiError(
            400, QStringLiteral("PGRST200"),
            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                .arg(parent.name, item.name),
            QStringLiteral("Searched for a foreign key relationship between '%1' and '%2'%3.")
                .arg(parent.name, item.name,
                     item.hint.isEmpty() ? QString() : QStringLiteral(" using the hint '%1'").arg(item.hint)));
    if (toOne.size() + toMany.size() > 1)
        throw ApiError(
            300, QStringLiteral("PGRST201"),
            QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                .arg(parent.name, item.name),
            {},
            QStringLiteral("Try changing '%1' to one of the foreign key names, for example '%1!<constraint name>'")
                .arg(item.name));
    const bool many = toOne.isEmpty();
    const ForeignKey *fk = many ? toMany.first() : toOne.first();
    const QString alias = nextAlias();
    QStringList join;
    for (qsizetype i = 0; i < fk->columns.size(); ++i) {
        const QString childCol = many ? fk->columns[i] : fk->refColumns[i];
        const QString parentCol = many ? fk->refColumns[i] : fk->columns[i];
        join << alias + u'.' + quoteIdent(childCol) + QStringLiteral(" = ") + parentAlias + u'.' +
                quoteIdent(parentCol);
    }
    const QString joinSql = join.join(QStringLiteral(" and "));
    QStringList nestedInner;
    const QString list = selectList(*target, alias, item.children, &nestedInner);
    QString where = joinSql;
    for (const QString &n : nestedInner)
        where += QStringLiteral(" and ") + n;
    const QString from = QStringLiteral("public.") + quoteIdent(target->name) + u' ' + alias;
    if (item.inner)
        innerJoins->append(QStringLiteral("exists (select 1 from %1 where %2)").arg(from, where));
    if (many)
        return QStringLiteral("(select coalesce(json_agg(_e), '[]'::json) from (select %1 from %2 where %3) _e)")
            .arg(list, from, where);
    return QStringLiteral("(select row_to_json(_e) from (select %1 from %2 where %3 limit 1) _e)")
        .arg(list, from, where);
}

QString RestSqlBuilder::condition(const Table &table, const QString &alias, const Condition &c)
{
    QString sql;
    if (c.kind != Condition::Kind::Leaf) {
        QStringList parts;
        for (const Condition &child : c.children)
            parts << condition(table, alias, child);
        sql = u'(' + parts.join(c.kind == Condition::Kind::Or ? QStringLiteral(" or ") : QStringLiteral(" and ")) +
            u')';
    } else {
        const QString col = alias + u'.' + quoteIdent(column(table, c.column).name);
        if (c.op == QLatin1String("is")) {
            sql = col + QStringLiteral(" is ") +
                (c.value == QLatin1String("null")        ? QStringLiteral("null")
                     : c.value == QLatin1String("true")  ? QStringLiteral("true")
                     : c.value == QLatin1String("false") ? QStringLiteral("false")
                                                         : QStringLiteral("unknown"));
        } else if (c.op == QLatin1String("in")) {
            sql = c.values.isEmpty() ? QStringLiteral("false")
                                     : col + QStringLiteral(" = any(") + param(arrayLiteral(c.values)) + u')';
        } else if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike")) {
            QString pattern = c.value;
            pattern.replace(u'*', u'%');
            sql = col + u' ' + c.op + u' ' + param(pattern);
        } else {
            static const QHash<QString, QString> ops{
                {QStringLiteral("eq"), QStringLiteral("=")}, {QStringLiteral("neq"), QStringLiteral("<>")},
                {QStringLiteral("gt"), QStringLiteral(">")}, {QStringLiteral("gte"), QStringLiteral(">=")},
                {QStringLiteral("lt"), QStringLiteral("<")}, {QStringLiteral("lte"), QStringLiteral("<=")}};
            sql = col + u' ' + ops.value(c.op) + u' ' + param(c.value);
        }
    }
    return c.negated ? QStringLiteral("not ") + sql : sql;
}

QString RestSqlBuilder::whereClause(const Table &table, const QString &alias, const QList<Condition> &filters)
{
    QStringList parts;
    for (const Condition &c : filters)
        parts << condition(table, alias, c);
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

BuiltSql RestSqlBuilder::finish(const QString &sql)
{
    BuiltSql built{sql.toUtf8(), std::move(params_)};
    params_.clear();
    aliases_ = 0;
    return built;
}

QByteArray RestSqlBuilder::wrapResult(const QString &source, const Table &table, const QList<SelectItem> *returning)
{
    if (!returning)
        return QStringLiteral("select count(*)::int, null::text, null::text from %1").arg(source).toUtf8();
    QStringList inner;
    const QString list = selectList(table, QStringLiteral("_t0"), *returning, &inner);
    return QStringLiteral("select count(*)::int, coalesce(json_agg(_r), '[]'::json)::text, (json_agg(_r) -> 0)::text "
                          "from (select %1 from %2 _t0%3) _r")
        .arg(list, source,
             inner.isEmpty() ? QString() : QStringLiteral(" where ") + inner.join(QStringLiteral(" and ")))
        .toUtf8();
}

BuiltSql RestSqlBuilder::read(const Table &table, const ReadQuery &query)
{
    QStringList inner;
    const QString list = selectList(table, QStringLiteral("_t0"), query.select, &inner);
    QString where = whereClause(table, QStringLiteral("_t0"), query.filters);
    for (const QString &n : inner)
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + n;
    QStringList order;
    for (const OrderTerm &t : query.order) {
        QString term = QStringLiteral("_t0.") + quoteIdent(column(table, t.column).name) +
            (t.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
        if (t.nullsFirst)
            term += *t.nullsFirst ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
        order << term;
    }
    QString tail = order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    if (query.limit)
        tail += QStringLiteral(" limit ") + param(QString::number(*query.limit)) + QStringLiteral("::bigint");
    if (query.offset)
        tail += QStringLiteral(" offset ") + param(QString::number(*query.offset)) + QStringLiteral("::bigint");
    const QString sql = QStringLiteral(
                            "select count(*)::int, coalesce(json_agg(_r), '[]'::json)::text, (json_agg(_r) -> 0)::text "
                            "from (select %1 from public.%2 _t0%3%4) _r")
                            .arg(list, quoteIdent(table.name), where, tail);
    return finish(sql);
}

BuiltSql RestSqlBuilder::insert(const Table &table, const QStringList &columns, const QByteArray &rowsJson,
                                Conflict conflict, const QStringList &conflictColumns,
                                const QList<SelectItem> *returning)
{
    const QString target = QStringLiteral("public.") + quoteIdent(table.name);
    QStringList cols;
    for (const QString &name : columns)
        cols << quoteIdent(column(table, name).name);
    QString statement;
    if (cols.isEmpty()) {
        statement = QStringLiteral("insert into %1 default values").arg(target);
    } else {
        statement = QStringLiteral("insert into %1 (%2) select %2 from json_populate_recordset(null::%1, %3::json)")
                        .arg(target, cols.join(QStringLiteral(", ")), param(QString::fromUtf8(rowsJson)));
    }
    if (conflict != Conflict::None) {
        QStringList keys;
        for (const QString &name : conflictColumns)
            keys << quoteIdent(column(table, name).name);
        if (keys.isEmpty())
            throw ApiError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse on_conflict\""),
                           QStringLiteral("table %1 has no primary key").arg(table.name));
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral(" = excluded.") + c;
        statement += QStringLiteral(" on conflict (%1) ").arg(keys.join(QStringLiteral(", ")));
        statement += conflict == Conflict::Ignore || sets.isEmpty()
            ? QStringLiteral("do nothing")
            : QStringLiteral("do update set ") + sets.join(QStringLiteral(", "));
    }
    const QString sql = QStringLiteral("with _w as (%1 returning *) ").arg(statement) +
        QString::fromUtf8(wrapResult(QStringLiteral("_w"), table, returning));
    return finish(sql);
}

BuiltSql RestSqlBuilder::update(const Table &table, const QStringList &columns, const QByteArray &objectJson,
                                const QList<Condition> &filters, const QList<SelectItem> *returning)
{
    QStringList sets;
    for (const QString &name : columns) {
        const QString c = quoteIdent(column(table, name).name);
        sets << c + QStringLiteral(" = _b.") + c;
    }
    const QString target = QStringLiteral("public.") + quoteIdent(table.name);
    const QString body = param(QString::fromUtf8(objectJson));
    const QString where = whereClause(table, QStringLiteral("_u"), filters);
    const QString statement =
        QStringLiteral("update %1 as _u set %2 from json_populate_record(null::%1, %3::json) _b%4 returning _u.*")
            .arg(target, sets.join(QStringLiteral(", ")), body, where);
    const QString sql = QStringLiteral("with _w as (%1) ").arg(statement) +
        QString::fromUtf8(wrapResult(QStringLiteral("_w"), table, returning));
    return finish(sql);
}

BuiltSql RestSqlBuilder::remove(const Table &table, const QList<Condition> &filters, const QList<SelectItem> *returning)
{
    const QString statement = QStringLiteral("delete from public.%1 as _u%2 returning _u.*")
                                  .arg(quoteIdent(table.name), whereClause(table, QStringLiteral("_u"), filters));
    const QString sql = QStringLiteral("with _w as (%1) ").arg(statement) +
        QString::fromUtf8(wrapResult(QStringLiteral("_w"), table, returning));
    return finish(sql);
}

BuiltSql RestSqlBuilder::rpc(const Function &function, const QStringList &argNames, const QByteArray &argsJson)
{
    QStringList defs;
    QStringList call;
    for (const FunctionArg &arg : function.args) {
        if (!argNames.contains(arg.name))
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
