/*
 * Builds the map of public tables from two catalog queries in one transaction: first the tables
 * with their columns, keys and grants, then the row-level security policies. A last pass joins
 * them into one SQL condition per table and role, following how Postgres itself combines grants
 * and policies. A role that may read nothing gets no entry, which differs from an entry of "true".
 * The result is handed out as const, so threads can share it without a lock.
 */
#include "backend/server/realtime_tables.h"

#include "backend/server/pg_connection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zumbel::backend {

namespace {

QJsonArray arrayOf(const PgResult &r, int row, int col)
{
    // json_agg over no rows is null, not an empty array; a table without a primary key arrives
    // that way.
    return r.isNull(row, col) ? QJsonArray() : QJsonDocument::fromJson(r.bytes(row, col)).array();
}

} // namespace

std::shared_ptr<const RealtimeTables> loadRealtimeTables(PgConnection &conn)
{
    auto tables = std::make_shared<RealtimeTables>();
    QHash<QString, bool> rowSecurity;
    QHash<QString, QStringList> granted; // table -> roles that may select from it
    // Both queries run in this transaction because the search path is set with is_local true and
    // falls back when it ends.
    inTransaction(conn, [&] {
        // An empty search path makes the policy texts name every function with its schema.
        conn.exec("select set_config('search_path', '', true)");
        // The index columns are numbered with ordinality so that a key over (b, a) keeps that
        // order instead of the table's column order. has_table_privilege asks for a grant on the
        // whole table: a role granted only some columns counts as not granted.
        const PgResult r = conn.exec(
            "select c.relname, c.relrowsecurity,"
            " exists (select 1 from pg_catalog.pg_trigger t where t.tgrelid = c.oid and t.tgname = 'realtime_capture'),"
            " (select json_agg(json_build_object('name', a.attname, 'type', t.typname,"
            "                                    'format', pg_catalog.format_type(a.atttypid, a.atttypmod)) order by "
            "a.attnum)"
            "  from pg_catalog.pg_attribute a join pg_catalog.pg_type t on t.oid = a.atttypid"
            "  where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped),"
            " (select json_agg(a.attname order by k.ord)"
            "  from pg_catalog.pg_index i"
            "  cross join lateral unnest(i.indkey) with ordinality as k (attnum, ord)"
            "  join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum"
            "  where i.indrelid = c.oid and i.indisprimary),"
            " pg_catalog.has_table_privilege('anon', c.oid, 'SELECT'),"
            " pg_catalog.has_table_privilege('authenticated', c.oid, 'SELECT')"
            " from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace"
            " where n.nspname = 'public' and c.relkind in ('r', 'p')");
        for (int i = 0; i < r.rows(); ++i) {
            RealtimeTable t;
            t.name = r.text(i, 0);
            // Postgres sends a boolean in text form as "t" or "f".
            rowSecurity.insert(t.name, r.text(i, 1) == QLatin1String("t"));
            t.published = r.text(i, 2) == QLatin1String("t");
            for (const QJsonValue &v : arrayOf(r, i, 3)) {
                const QJsonObject c = v.toObject();
                const QString name = c.value(QStringLiteral("name")).toString();
                t.columns << name;
                // Two spellings of one type are kept: format_type() with its modifier, such as
                // "character varying(20)", for casts, and the bare typname, here "varchar", for
                // the pushes to clients.
                t.columnType.insert(name, c.value(QStringLiteral("format")).toString());
                t.columnsJson.append(QJsonObject{{QStringLiteral("name"), name},
                                                 {QStringLiteral("type"), c.value(QStringLiteral("type"))}});
            }
            for (const QJsonValue &v : arrayOf(r, i, 4))
                t.primaryKey << v.toString();
            if (r.text(i, 5) == QLatin1String("t"))
                granted[t.name] << QStringLiteral("anon");
            if (r.text(i, 6) == QLatin1String("t"))
                granted[t.name] << QStringLiteral("authenticated");
            tables->insert(t.name, t);
        }

        // The policies of one table for one role, kept apart by kind because permissive ones widen
        // what is read and restrictive ones narrow it.
        struct Rule {
            QStringList permissive;
            QStringList restrictive;
        };
        QHash<QString, QHash<QString, Rule>> rules; // table -> role -> rule
        // Only policies that govern reading are asked for, and ALL includes SELECT. A policy
        // without a USING expression has a null qual and is taken as "true".
        const PgResult p = conn.exec(
            "select tablename, permissive = 'PERMISSIVE', roles::text[], coalesce(qual, 'true')"
            " from pg_catalog.pg_policies where schemaname = 'public' and cmd in ('SELECT', 'ALL')");
        for (int i = 0; i < p.rows(); ++i) {
            const QString table = p.text(i, 0);
            const bool permissive = p.text(i, 1) == QLatin1String("t");
            const QString roles = p.text(i, 2); // {authenticated,anon} or {public}
            // The parentheses keep a policy such as "a or b" whole when it is joined to others
            // with "and".
            const QString qual = u'(' + p.text(i, 3) + u')';
            for (const char *role : {"anon", "authenticated"}) {
                const QString name = QString::fromLatin1(role);
                // "{authenticated,anon}" splits into the two names; the empty pieces beside the
                // braces are skipped. A policy for public counts for both roles.
                static const QRegularExpression split(QStringLiteral("[{},]"));
                const QStringList listed = roles.split(split, Qt::SkipEmptyParts);
                if (!listed.contains(name) && !listed.contains(QStringLiteral("public")))
                    continue;
                Rule &rule = rules[table][name];
                (permissive ? rule.permissive : rule.restrictive) << qual;
            }
        }
        for (auto it = tables->begin(); it != tables->end(); ++it) {
            // This role is given every row of every table, whatever the policies say.
            it->readRule.insert(QStringLiteral("service_role"), QStringLiteral("true"));
            for (const char *role : {"anon", "authenticated"}) {
                const QString name = QString::fromLatin1(role);
                if (!granted.value(it.key()).contains(name))
                    continue;
                // With row security off, policies have no effect in Postgres, so the grant alone
                // decides.
                if (!rowSecurity.value(it.key())) {
                    it->readRule.insert(name, QStringLiteral("true"));
                    continue;
                }
                const Rule rule = rules.value(it.key()).value(name);
                // Restrictive policies alone let nothing through: with row security on, a row
                // needs at least one permissive policy. Leaving the entry out says so.
                if (rule.permissive.isEmpty())
                    continue;
                // Permissive (a) and (b) with restrictive (c) become "((a) or (b)) and (c)".
                // Without the outer parentheses "and" would bind to (b) alone, and rows matching
                // (a) would escape the restriction.
                QString condition = u'(' + rule.permissive.join(QStringLiteral(" or ")) + u')';
                for (const QString &restriction : rule.restrictive)
                    condition += QStringLiteral(" and ") + restriction;
                it->readRule.insert(name, condition);
            }
        }
    });
    return tables;
}

} // namespace zumbel::backend
