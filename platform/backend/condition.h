// One filter condition of a table query (column, operator, value), encoded so
// that no value can change the query's meaning: values inside lists and
// or-groups are quoted and escaped where they carry the grammar's characters.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zumbel::platform::backend {

class Condition {
public:
    static Condition eq(const QString &column, const QJsonValue &value);
    static Condition neq(const QString &column, const QJsonValue &value);
    static Condition gt(const QString &column, const QJsonValue &value);
    static Condition gte(const QString &column, const QJsonValue &value);
    static Condition lt(const QString &column, const QJsonValue &value);
    static Condition lte(const QString &column, const QJsonValue &value);
    static Condition in(const QString &column, const QJsonArray &values);
    static Condition in(const QString &column, const QStringList &values);
    // value: null, true or false.
    static Condition is(const QString &column, const QJsonValue &value);
    // Negation of any of the operators above, named as on the wire ("is", "in", ...).
    static Condition not_(const QString &column, const QString &op, const QJsonValue &value);
    static Condition make(const QString &column, const QString &op, const QJsonValue &value);

    const QString &column() const { return column_; }
    // "eq.<value>" as the value of a top-level query parameter.
    QString parameterValue() const;
    // "<column>.eq.<value>" inside an or-group.
    QString nestedText() const;

private:
    Condition(QString column, QString op, QString topValue, QString nestedValue);

    QString column_;
    QString op_; // possibly "not.<op>"
    QString topValue_; // raw scalar, or "(a,b)" for lists
    QString nestedValue_; // quoted where needed
};

// The text of one scalar as a filter value: strings as they stand, numbers in
// JSON form, booleans and null as words. Containers are refused.
QString filterScalarText(const QJsonValue &value);
// Double-quotes (escaping \ and ") a value that is empty, reads "null" or holds
// , ( ) " \ or whitespace.
QString quoteFilterValue(const QString &value);

} // namespace zumbel::platform::backend
