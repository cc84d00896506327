// Last stage of a /rest/v1 request: a plan written down as one SQL statement
// with bound parameters. Only this class writes SQL text for REST requests.
// Identifiers come from the catalog through the plan (quoted here); every value
// from the request is a parameter. The JSON answer is built by PostgreSQL so
// integers and numerics keep their exact form.
//
// Every statement answers one row: (row count, JSON array text, first row text).
#pragma once

#include "backend/server/pg_connection.h"
#include "backend/server/rest_plan.h"

#include <QByteArray>
#include <vector>

namespace zumbel::backend {

struct BuiltSql {
    QByteArray sql;
    std::vector<PgParam> params;
};

class RestSqlBuilder {
public:
    BuiltSql read(const ReadPlan &plan);
    // rowsJson: a JSON array of objects whose keys include the plan's columns.
    BuiltSql insert(const WritePlan &plan, const QByteArray &rowsJson);
    BuiltSql update(const WritePlan &plan, const QByteArray &objectJson);
    BuiltSql remove(const WritePlan &plan);
    // argsJson: a JSON object holding the plan's argument names.
    BuiltSql rpc(const RpcPlan &plan, const QByteArray &argsJson);

    static QString quoteIdent(const QString &name);

private:
    QString selectList(const QString &alias, const QList<PlannedSelect> &items, QStringList *innerJoins);
    QString embed(const QString &parentAlias, const PlannedSelect &item, QStringList *innerJoins);
    QString whereClause(const QString &alias, const QList<PlannedCondition> &filters);
    QString condition(const QString &alias, const PlannedCondition &c);
    QString param(const QString &value);
    QString nextAlias();
    QString wrapResult(const QString &source, const WritePlan &plan);
    BuiltSql finish(const QString &sql);

    std::vector<PgParam> params_;
    int aliases_ = 0;
};

} // namespace zumbel::backend
