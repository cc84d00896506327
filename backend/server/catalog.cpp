/*
 * Takes a snapshot of schema public with three queries and answers lookups by name from it in
 * memory. load() runs them in order: columns create the tables, then constraints attach primary
 * keys to those tables and collect foreign keys, then functions are added. List values cross from
 * SQL as JSON arrays, whose order and positions carry meaning. The lookups return pointers into
 * the catalog's own containers, so a caller must keep the shared_ptr for as long as it uses them.
 */
#include "backend/server/catalog.h"

#include "backend/server/pg_connection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zumbel::backend {

namespace {

// Keeps positions: a null or other non-string element becomes an empty string, so ["id",null]
// gives "id" and "". Text that is not a JSON array gives an empty list.
QStringList jsonStrings(const QByteArray &text)
{
    QStringList out;
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    for (const auto &v : array)
        out << v.toString();
    return out;
}

} // namespace

// Compares names exactly, case included. The pointer refers into columns and is null for an
// unknown name.
const Column *Table::column(const QString &columnName) const
{
    for (const Column &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

const Table *Catalog::table(const QString &name) const
{
    auto it = tables_.constFind(name);
    return it == tables_.constEnd() ? nullptr : &*it;
}

QList<const Function *> Catalog::functions(const QString &name) const
{
    QList<const Function *> out;
    // QMultiHash keeps entries of one key next to each other, so walking from the first match
    // until the key changes collects the overloads of name. An unknown name starts at the end and
    // gives an empty list.
    for (auto it = functions_.constFind(name); it != functions_.constEnd() && it.key() == name; ++it)
        out << &*it;
    return out;
}

// Matches keys declared on table that point at refTable; the other direction needs the arguments
// swapped. Two keys between the same tables are both returned.
QList<const ForeignKey *> Catalog::keysFrom(const QString &table, const QString &refTable) const
{
    QList<const ForeignKey *> out;
    for (const ForeignKey &fk : foreignKeys_) {
        if (fk.table == table && fk.refTable == refTable)
            out << &fk;
    }
    return out;
}

std::shared_ptr<const Catalog> Catalog::fromParts(const QList<Table> &tables, const QList<ForeignKey> &keys,
                                                  const QList<Function> &functions)
{
    auto catalog = std::make_shared<Catalog>();
    // A second table of the same name replaces the first, while functions of one name are kept
    // side by side as overloads.
    for (const Table &t : tables)
        catalog->tables_.insert(t.name, t);
    catalog->foreignKeys_ = keys;
    for (const Function &f : functions)
        catalog->functions_.insert(f.name, f);
    return catalog;
}

std::shared_ptr<const Catalog> Catalog::load(PgConnection &conn)
{
    auto catalog = std::make_shared<Catalog>();
    // attnum > 0 leaves out system columns, and dropped columns stay in pg_attribute until
    // filtered here. Ordering by attnum gives the columns in table order. A table without columns
    // yields no row and so is absent from the catalog.
    const PgResult cols = conn.exec(R"sql(
        select c.relname, a.attname, a.atttypid, format_type(a.atttypid, a.atttypmod)
        from pg_class c
        join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
        where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
        order by c.relname, a.attnum)sql");
    for (int i = 0; i < cols.rows(); ++i) {
        // operator[] creates the table on its first row; later rows find it and append, so a table
        // of three columns is three rows but one entry.
        Table &t = catalog->tables_[cols.text(i, 0)];
        t.name = cols.text(i, 0);
        t.columns << Column{cols.text(i, 1), cols.text(i, 2).toUInt(), cols.text(i, 3)};
    }

    // Numbering the key's columns with ordinality keeps both lists in key order, so columns[i]
    // refers to refColumns[i]. The left joins keep primary keys, which have no referenced table;
    // foreign keys that point outside public are dropped.
    const PgResult keys = conn.exec(R"sql(
        select con.conname, con.contype, cl.relname, rc.relname,
            (select json_agg(a.attname order by k.i) from unnest(con.conkey) with ordinality k(n, i)
                join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n),
            (select json_agg(a.attname order by k.i) from unnest(con.confkey) with ordinality k(n, i)
                join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n)
        from pg_constraint con
        join pg_class cl on cl.oid = con.conrelid
        join pg_namespace n on n.oid = cl.relnamespace
        left join pg_class rc on rc.oid = con.confrelid
        left join pg_namespace rn on rn.oid = rc.relnamespace
        where n.nspname = 'public' and (con.contype = 'p' or (con.contype = 'f' and rn.nspname = 'public'))
        order by con.conname)sql");
    for (int i = 0; i < keys.rows(); ++i) {
        if (keys.text(i, 1) == QLatin1String("p")) {
            // find() adds no entry for a table the first query did not return, as operator[]
            // would.
            auto it = catalog->tables_.find(keys.text(i, 2));
            if (it != catalog->tables_.end())
                it->primaryKey = jsonStrings(keys.bytes(i, 4));
        } else {
            catalog->foreignKeys_ << ForeignKey{keys.text(i, 0), keys.text(i, 2), jsonStrings(keys.bytes(i, 4)),
                                                keys.text(i, 3), jsonStrings(keys.bytes(i, 5))};
        }
    }

    // Procedures, aggregates and window functions are left out by prokind, and members of
    // extensions by the pg_depend test. proargtypes lists input arguments alone, whereas
    // proargnames also covers output ones.
    const PgResult funcs = conn.exec(R"sql(
        select p.proname,
            coalesce(array_to_json(p.proargnames), '[]'),
            coalesce(array_to_json(p.proargmodes), '[]'),
            (select coalesce(json_agg(format_type(x, null) order by i), '[]')
                from unnest(p.proargtypes::oid[]) with ordinality u(x, i)),
            p.pronargdefaults, format_type(p.prorettype, null), p.proretset,
            t.typtype = 'c' or p.prorettype = 'record'::regtype, p.prorettype = 'void'::regtype
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        join pg_type t on t.oid = p.prorettype
        where n.nspname = 'public' and p.prokind = 'f'
            and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e'))sql");
    for (int i = 0; i < funcs.rows(); ++i) {
        Function f;
        f.name = funcs.text(i, 0);
        const QStringList names = jsonStrings(funcs.bytes(i, 1));
        const QStringList modes = jsonStrings(funcs.bytes(i, 2));
        const QStringList types = jsonStrings(funcs.bytes(i, 3));
        QStringList inputNames;
        // Drops the names of output arguments so that inputNames lines up with types: names [a,
        // total] with modes [i, o] and types [integer] leaves [a]. PostgreSQL stores no modes when
        // the arguments are all plain inputs, hence the default "i".
        for (qsizetype k = 0; k < names.size(); ++k) {
            const QString mode = k < modes.size() ? modes[k] : QStringLiteral("i");
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v"))
                inputNames << names[k];
        }
        // Stays true for a function without arguments, which is therefore kept; one unnamed
        // argument is enough to skip the function.
        bool named = true;
        for (qsizetype k = 0; k < types.size(); ++k) {
            const QString name = k < inputNames.size() ? inputNames[k] : QString();
            if (name.isEmpty())
                named = false;
            f.args << FunctionArg{name, types[k]};
        }
        if (!named)
            continue; // only functions with named arguments are callable with a JSON object
        f.defaults = funcs.text(i, 4).toInt();
        f.returnTypeName = funcs.text(i, 5);
        f.returnsSet = funcs.text(i, 6) == QLatin1String("t");
        f.returnsRow = funcs.text(i, 7) == QLatin1String("t");
        f.returnsVoid = funcs.text(i, 8) == QLatin1String("t");
        catalog->functions_.insert(f.name, f);
    }
    return catalog;
}

} // namespace zumbel::backend
