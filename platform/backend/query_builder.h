// A fluent table query: from(table).select(columns).eq(...).order(...).execute().
// Builds the REST request and sends it through the client's request wrapper.
#pragma once

#include "platform/backend/condition.h"
#include "platform/backend/http_message.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace zumbel::platform::backend {

class BackendClient;

struct OrderOptions {
    bool ascending = false; // a column named without a direction sorts descending
    bool nullsFirst = false; // ... with nulls last
};

class QueryBuilder {
public:
    QueryBuilder(BackendClient *client, QString table);

    // Column list; whitespace outside double quotes is dropped. After a write it
    // asks for the written rows back.
    QueryBuilder &select(const QString &columns = QStringLiteral("*"));

    QueryBuilder &insert(const QJsonValue &rowOrRows);
    // On conflict with onConflict's columns (the primary key when empty) only
    // the columns sent change.
    QueryBuilder &upsert(const QJsonValue &rowOrRows, const QString &onConflict = {});
    // The rows that conflict with no stored row on onConflict's columns; a
    // stored row stays as it is (and is not answered).
    QueryBuilder &insertUnlessStored(const QJsonValue &rowOrRows, const QString &onConflict);
    QueryBuilder &update(const QJsonObject &changes);
    QueryBuilder &remove();

    QueryBuilder &eq(const QString &column, const QJsonValue &value);
    QueryBuilder &neq(const QString &column, const QJsonValue &value);
    QueryBuilder &gt(const QString &column, const QJsonValue &value);
    QueryBuilder &gte(const QString &column, const QJsonValue &value);
    QueryBuilder &lt(const QString &column, const QJsonValue &value);
    QueryBuilder &lte(const QString &column, const QJsonValue &value);
    QueryBuilder &in(const QString &column, const QJsonArray &values);
    QueryBuilder &in(const QString &column, const QStringList &values);
    QueryBuilder &is(const QString &column, const QJsonValue &value);
    QueryBuilder &not_(const QString &column, const QString &op, const QJsonValue &value);
    // Any one of the conditions holds.
    QueryBuilder &or_(const QList<Condition> &conditions);
    QueryBuilder &where(const Condition &condition);

    // Repeated calls add further sort keys.
    QueryBuilder &order(const QString &column, OrderOptions options = {});
    QueryBuilder &limit(int count);
    // Exactly one row, answered as an object; anything else fails.
    QueryBuilder &single();
    // No row (null) or one row (the object); more rows fail.
    QueryBuilder &maybeSingle();

    // The request as it leaves the builder, before the wrapper adds credentials.
    HttpRequest request() const;
    QCoro::Task<QJsonValue> execute() const;

private:
    enum class Cardinality { Many, Single, MaybeSingle };
    void setParam(const QString &key, const QString &value);
    void write(const QByteArray &method, const QJsonValue &body);
    static QCoro::Task<QJsonValue> run(BackendClient *client, HttpRequest request, Cardinality cardinality);

    BackendClient *client_;
    QString table_;
    QByteArray method_ = "GET";
    std::optional<QJsonValue> body_;
    bool selected_ = false;
    bool upsert_ = false;
    bool keepStored_ = false;
    QList<QPair<QString, QString>> params_;
    Cardinality cardinality_ = Cardinality::Many;
};

// Encodes key=value pairs as a query string; only unreserved characters and
// , ( ) * : stay unencoded, so a value's & = + # % can never split or join parameters.
QString encodeQuery(const QList<QPair<QString, QString>> &params);

// Parses a successful REST answer's body: empty gives null.
QJsonValue restBody(const HttpResponse &response);

} // namespace zumbel::platform::backend
