/*
 * Turns a column, an operator and a JSON value into filter text, kept in two forms: one for a
 * query parameter of its own, one for use inside an or-group. The named factories and not_() all
 * go through make(), which checks the operator and the value's type and throws
 * std::invalid_argument on a mismatch, so a Condition that exists has already been encoded.
 */
#include "platform/backend/condition.h"

#include "platform/core/json_reader.h"

#include <stdexcept>

namespace zumbel::platform::backend {
namespace {

const QStringList kScalarOps = {QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("gt"),
                                QStringLiteral("gte"), QStringLiteral("lt"),  QStringLiteral("lte")};

// Strings are quoted on their own so that a comma inside one does not split the list: ["a,b", 3,
// null] gives ("a,b",3,null). The string "null" comes out quoted and so stays distinct from a real
// null. An empty list gives (), and a nested array or object throws.
QString listText(const QJsonArray &values)
{
    QStringList parts;
    for (const QJsonValue &value : values) {
        if (value.isNull())
            parts << QStringLiteral("null");
        else if (value.isString())
            parts << quoteFilterValue(value.toString());
        else
            parts << filterScalarText(value);
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString isText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    throw std::invalid_argument("\"is\" takes null, true or false");
}

} // namespace

QString filterScalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::fromUtf8(core::toJsonText(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    default:
        throw std::invalid_argument("a filter value must be a string, number, boolean or null");
    }
}

QString quoteFilterValue(const QString &value)
{
    // A bare null would read as the null value, not the word.
    bool needsQuotes = value.isEmpty() || value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
    for (QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('"') ||
            c == QLatin1Char('\\') || c.isSpace()) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return value;
    QString escaped = value;
    // Backslashes are doubled first; the other way round, the ones added before quotes would be
    // doubled too. The value a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

Condition::Condition(QString column, QString op, QString topValue, QString nestedValue)
    : column_(std::move(column)), op_(std::move(op)), topValue_(std::move(topValue)),
      nestedValue_(std::move(nestedValue))
{
}

Condition Condition::make(const QString &column, const QString &op, const QJsonValue &value)
{
    if (kScalarOps.contains(op)) {
        const QString text = filterScalarText(value);
        // Only strings can carry grammar characters, so numbers, booleans and null stay bare. For
        // eq on column "name" with the value a,b the parameter reads eq.a,b while the nested text
        // reads name.eq."a,b".
        const QString nested = value.isString() ? quoteFilterValue(text) : text;
        return Condition(column, op, text, nested);
    }
    if (op == QLatin1String("in")) {
        if (!value.isArray())
            throw std::invalid_argument("\"in\" takes a list of values");
        const QString text = listText(value.toArray());
        // A list is already quoted item by item, so both forms share the same text.
        return Condition(column, op, text, text);
    }
    if (op == QLatin1String("is")) {
        const QString text = isText(value);
        return Condition(column, op, text, text);
    }
    throw std::invalid_argument("unknown filter operator");
}

Condition Condition::eq(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("eq"), v);
}
Condition Condition::neq(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("neq"), v);
}
Condition Condition::gt(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("gt"), v);
}
Condition Condition::gte(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("gte"), v);
}
Condition Condition::lt(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("lt"), v);
}
Condition Condition::lte(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("lte"), v);
}
Condition Condition::in(const QString &c, const QJsonArray &v)
{
    return make(c, QStringLiteral("in"), v);
}
Condition Condition::in(const QString &c, const QStringList &v)
{
    return make(c, QStringLiteral("in"), QJsonArray::fromStringList(v));
}
Condition Condition::is(const QString &c, const QJsonValue &v)
{
    return make(c, QStringLiteral("is"), v);
}

// make() sees the bare operator and validates it before the prefix is added, so passing "not.eq"
// here throws instead of negating twice. Negating "in" with [1, 2] gives the parameter value
// not.in.(1,2).
Condition Condition::not_(const QString &column, const QString &op, const QJsonValue &value)
{
    Condition inner = make(column, op, value);
    inner.op_ = QStringLiteral("not.") + inner.op_;
    return inner;
}

QString Condition::parameterValue() const
{
    return op_ + QLatin1Char('.') + topValue_;
}

QString Condition::nestedText() const
{
    return column_ + QLatin1Char('.') + op_ + QLatin1Char('.') + nestedValue_;
}

} // namespace zumbel::platform::backend
