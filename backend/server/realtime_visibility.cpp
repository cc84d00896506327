/*
 * Decides whether one caller reads one changed row by asking the database in that caller's role.
 * The current row is selected from the table itself, so that the database applies its own
 * policies; the old row exists only as recorded JSON, so the loaded read rule is evaluated over it
 * instead. A database error leaves the answer at "not readable", and its SQLSTATE tells whether
 * the check was refused or merely interrupted.
 */
#include "backend/server/realtime_visibility.h"

#include "backend/server/pg_connection.h"
#include "backend/server/rest_sql_builder.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>

namespace zumbel::backend {

namespace {

constexpr Oid kJsonbOid = 3802;
// Connection, transaction rollback, insufficient resources, operator
// intervention, system error.
constexpr const char *kStoppedClasses[] = {"08", "40", "53", "57", "58"};

} // namespace

bool stoppedFromOutside(const PgError &e)
{
    // 55P03 is compared in full because its class is not in the list: other codes beginning with
    // 55 count as a refusal.
    const QString &s = e.sqlState();
    return e.sessionLost() || s == QLatin1String("55P03") ||
        std::any_of(std::begin(kStoppedClasses), std::end(kStoppedClasses),
                    [&](const char *c) { return s.startsWith(QLatin1String(c)); });
}

QByteArray realtimeCallerKey(const Caller &caller)
{
    // The zero byte keeps the two parts apart: without it "ab" + "c" and "a" + "bc" would give one
    // key. Callers without a "sub" claim share one key per role.
    return caller.role.toUtf8() + '\0' + caller.claims.value(QStringLiteral("sub")).toString().toUtf8();
}

bool mayReadAny(const Caller &caller, const RealtimeTable &table)
{
    return table.readRule.contains(caller.role);
}

bool tokenExpired(const Caller &caller)
{
    const QJsonValue exp = caller.claims.value(QStringLiteral("exp"));
    // A token without a numeric "exp" does not expire here. One with exp 100 is expired from
    // second 100 on, not from 101.
    return exp.isDouble() && exp.toDouble() <= double(QDateTime::currentSecsSinceEpoch());
}

RealtimeVisibility checkVisibility(PgConnection &conn, const Caller &caller, const RealtimeTable &table,
                                   const RowChange &change)
{
    RealtimeVisibility v;
    if (!mayReadAny(caller, table))
        return v;
    const QString name = RestSqlBuilder::quoteIdent(table.name);
    const QString relation = QStringLiteral("public.") + name;
    const QString rule = table.readRule.value(caller.role);
    const bool deleted = change.operation == QLatin1String("DELETE");
    QString sql;
    if (deleted) {
        // The row has left the table, so only the rule over its old values can answer. The alias
        // is the table's own name, so that a rule naming its columns as table.column still
        // resolves. The null holds the first column's place, which keeps the old-row answer in
        // column 1 for both queries.
        sql = QStringLiteral(
                  "select null::jsonb, exists (select 1 from jsonb_populate_record(null::%1, $2) as %2 where (%3))")
                  .arg(relation, name, rule);
    } else {
        QStringList keys;
        for (const QString &k : table.primaryKey)
            keys << QStringLiteral("r.%1 = k.%1").arg(RestSqlBuilder::quoteIdent(k));
        // The inner select gives null when the row is hidden from the caller or already gone. All
        // arguments go into one arg() call, which replaces them in a single pass, so a "%1" inside
        // the rule's text is left alone.
        sql = QStringLiteral("select (select to_jsonb(r) from %1 r where %2),"
                             " exists (select 1 from jsonb_populate_record(null::%1, $2) as %3 where %4)"
                             " from jsonb_populate_record(null::%1, $1) k")
                  .arg(relation, keys.join(QStringLiteral(" and ")), name, rule);
    }
    // An insert has no old row; "{}" keeps the parameter valid JSON and yields a row of nulls, for
    // which a rule of "true" still holds.
    const std::vector<PgParam> params{
        PgParam::text(change.primaryKey, kJsonbOid),
        PgParam::text(change.oldRow.isEmpty() ? QByteArray("{}") : change.oldRow, kJsonbOid)};
    try {
        // One round trip: the check runs on the hub's path to every subscriber.
        std::vector<PgStatement> statements = beginAsStatements(caller, true);
        statements.push_back({sql.toUtf8(), params});
        statements.push_back({"commit", {}});
        const std::vector<PgResult> results = conn.execPipeline(statements);
        // The check is the last statement but one, before the commit, however many statements open
        // the transaction.
        const PgResult &r = results.at(statements.size() - 2);
        v.oldReadable = r.text(0, 1) == QLatin1String("t");
        if (deleted) {
            v.readable = v.oldReadable;
        } else if (!r.isNull(0, 0)) {
            v.readable = true;
            v.record = QJsonDocument::fromJson(r.bytes(0, 0)).object();
        }
    } catch (const PgError &e) {
        // Ends the failed transaction so that the connection can serve the next check. If the
        // session itself is gone the rollback fails too, and that error must not hide the first
        // one.
        try {
            conn.exec("rollback");
        } catch (...) {
        }
        v.undecided = stoppedFromOutside(e);
        qWarning("realtime: visibility check failed: %s", qPrintable(e.message()));
    }
    return v;
}

} // namespace zumbel::backend
