// Turns a parsed REST request into one SQL statement with bound parameters.
// Identifiers come from the catalog only (checked, then quoted); every value
// from the request is a parameter. The JSON answer is built by PostgreSQL so
// integers and numerics keep their exact form.
//
// Every statement answers one row: (row count, JSON array text, first row text).
#pragma once

#include "backend/server/catalog.h"
#include "backend/server/pg_connection.h"
#include "backend/server/rest_query.h"

#include <QByteArray>
#include <vector>

namespace zumbel::backend {

struct BuiltSql {
    QByteArray sql;
    std::vector<PgParam> params;
};

enum class Conflict { None, Merge, Ignore };

class RestSqlBuilder {
public:
    explicit RestSqlBuilder(const Catalog &catalog) : catalog_(catalog) { }

    BuiltSql read(const Table &table, const ReadQuery &query);
    // rowsJson is a JSON array of objects; columns are the keys to write.
    // returning null: answer the count only.
    BuiltSql insert(const Table &table, const QStringList &columns, const QByteArray &rowsJson, Conflict conflict,
                    const QStringList &conflictColumns, const QList<SelectItem> *returning);
    BuiltSql update(const Table &table, const QStringList &columns, const QByteArray &objectJson,
                    const QList<Condition> &filters, const QList<SelectItem> *returning);
    BuiltSql remove(const Table &table, const QList<Condition> &filters, const QList<SelectItem> *returning);
    // argNames: the keys given in argsJson, all arguments of function.
    BuiltSql rpc(const Function &function, const QStringList &argNames, const QByteArray &argsJson);

    static QString quoteIdent(const QString &name);

private:
    const Column &column(const Table &table, const QString &name) const;
    QString selectList(const Table &table, const QString &alias, const QList<SelectItem> &items,
                       QStringList *innerJoins);
    QString embed(const Table &parent, const QString &parentAlias, const SelectItem &item, QStringList *innerJoins);
    QString whereClause(const Table &table, const QString &alias, const QList<Condition> &filters);
    QString condition(const Table &table, const QString &alias, const Condition &c);
    QString param(const QString &value);
    QString nextAlias();
    QByteArray wrapResult(const QString &source, const Table &table, const QList<SelectItem> *returning);
    BuiltSql finish(const QString &sql);

    const Catalog &catalog_;
    std::vector<PgParam> params_;
    int aliases_ = 0;
};

} // namespace zumbel::backend
