/*
 * Reads typed fields out of one JSON object and turns every mismatch into a DecodeError that names
 * the field. The plain readers fetch their value through required(), which refuses absent and
 * null, then check the JSON type and convert. Each opt reader asks isNull() first and hands
 * anything else to its plain twin, so only absence or null gives an empty optional and a wrong
 * type still throws. The free functions at the end turn single values, scalars included, into JSON
 * text and back.
 */
#include "platform/core/json_reader.h"

#include "platform/core/date_time.h"
#include "platform/core/errors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace zumbel::platform::core {
namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        return QStringLiteral("absent");
    }
    return QStringLiteral("unknown");
}

QString expected(const QString &what, const QJsonValue &got)
{
    return QStringLiteral("expected %1, got %2").arg(what, typeName(got));
}

} // namespace

qint64 jsonToInteger(const QJsonValue &value, const QString &field)
{
    if (!value.isDouble())
        throw DecodeError(field, expected(QStringLiteral("an integer"), value));
    // The double serves only for the checks below; the result is taken from the value itself.
    const double d = value.toDouble();
    // 2^63 is exactly representable; anything at or above it overflows qint64.
    constexpr double limit = 9223372036854775808.0;
    // 20.5 fails because trunc gives 20, while 20.0 passes. The lower bound is inclusive since
    // -2^63 fits in qint64. Infinity equals its own trunc, so the finite test is what gives it a
    // plain refusal.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= limit || d < -limit)
        throw DecodeError(field, QStringLiteral("expected an integer, got %1").arg(value.toDouble(), 0, 'g', 17));
    // toInteger rather than a cast of d: above 2^53 a double skips integers, so 9007199254740993
    // would come back as 9007199254740992.
    return value.toInteger();
}

JsonReader::JsonReader(QJsonObject object, QString context) : object_(std::move(object)), context_(std::move(context))
{
}

bool JsonReader::isNull(const QString &key) const
{
    // value() gives Undefined for a key the object lacks, so one lookup covers both cases.
    const QJsonValue v = object_.value(key);
    return v.isUndefined() || v.isNull();
}

QString JsonReader::fieldName(const QString &key) const
{
    // With context "children" and key "first_name" this gives "children.first_name"; without a
    // context the key stands alone.
    return context_.isEmpty() ? key : context_ + QLatin1Char('.') + key;
}

void JsonReader::fail(const QString &key, const QString &problem) const
{
    // Callers use the value right after their check without a return in between, so this must
    // always throw.
    throw DecodeError(fieldName(key), problem);
}

QJsonValue JsonReader::required(const QString &key) const
{
    const QJsonValue v = object_.value(key);
    // The message keeps null and absent apart, although both are refused alike.
    if (v.isUndefined() || v.isNull())
        fail(key, v.isNull() ? QStringLiteral("required, got null") : QStringLiteral("required, absent"));
    return v;
}

QString JsonReader::string(const QString &key) const
{
    const QJsonValue v = required(key);
    if (!v.isString())
        fail(key, expected(QStringLiteral("a string"), v));
    return v.toString();
}

std::optional<QString> JsonReader::optString(const QString &key) const
{
    // The key is looked up twice, here and again in string(); the object does not change in
    // between, so required() cannot fail after this test.
    return isNull(key) ? std::nullopt : std::optional(string(key));
}

qint64 JsonReader::integer(const QString &key) const
{
    // jsonToInteger throws by itself instead of through fail(), so it needs the full name with the
    // context already in front.
    return jsonToInteger(required(key), fieldName(key));
}

std::optional<qint64> JsonReader::optInteger(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(integer(key));
}

int JsonReader::int32(const QString &key) const
{
    // integer() has already refused fractions; what is left is the narrowing, where 2147483648
    // fails and 2147483647 passes.
    const qint64 v = integer(key);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail(key, QStringLiteral("integer out of range"));
    return int(v);
}

std::optional<int> JsonReader::optInt32(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(int32(key));
}

double JsonReader::number(const QString &key) const
{
    // Whole numbers are accepted too, since JSON has one number type.
    const QJsonValue v = required(key);
    if (!v.isDouble())
        fail(key, expected(QStringLiteral("a number"), v));
    return v.toDouble();
}

std::optional<double> JsonReader::optNumber(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(number(key));
}

bool JsonReader::boolean(const QString &key) const
{
    const QJsonValue v = required(key);
    if (!v.isBool())
        fail(key, expected(QStringLiteral("a boolean"), v));
    return v.toBool();
}

std::optional<bool> JsonReader::optBoolean(const QString &key) const
{
    // A stored false gives an optional holding false, so callers must test has_value() apart from
    // the value.
    return isNull(key) ? std::nullopt : std::optional(boolean(key));
}

QJsonObject JsonReader::objectAt(const QString &key) const
{
    const QJsonValue v = required(key);
    if (!v.isObject())
        fail(key, expected(QStringLiteral("an object"), v));
    return v.toObject();
}

std::optional<QJsonObject> JsonReader::optObject(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(objectAt(key));
}

QJsonArray JsonReader::array(const QString &key) const
{
    const QJsonValue v = required(key);
    if (!v.isArray())
        fail(key, expected(QStringLiteral("an array"), v));
    return v.toArray();
}

std::optional<QJsonArray> JsonReader::optArray(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(array(key));
}

QStringList JsonReader::stringList(const QString &key) const
{
    QStringList out;
    const QJsonArray items = array(key);
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index goes into the name, so a number as third element of "tags" is reported as
        // "tags[2]". Null elements are refused as well.
        if (!items[i].isString())
            fail(QStringLiteral("%1[%2]").arg(key).arg(i), expected(QStringLiteral("a string"), items[i]));
        out << items[i].toString();
    }
    return out;
}

QDate JsonReader::date(const QString &key) const
{
    const QString text = string(key);
    const QDate d = parseDate(text);
    // Text that is present but does not parse is an error for optDate too, not an empty optional.
    if (!d.isValid())
        fail(key, QStringLiteral("expected a date yyyy-MM-dd, got \"%1\"").arg(text));
    return d;
}

std::optional<QDate> JsonReader::optDate(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(date(key));
}

QDateTime JsonReader::instant(const QString &key) const
{
    const QString text = string(key);
    const QDateTime t = parseInstant(text);
    if (!t.isValid())
        fail(key, QStringLiteral("expected an ISO 8601 instant, got \"%1\"").arg(text));
    return t;
}

std::optional<QDateTime> JsonReader::optInstant(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(instant(key));
}

QDateTime JsonReader::instantAsWritten(const QString &key) const
{
    // Same path as instant(); only the parser differs, which decides the zone of the result.
    const QString text = string(key);
    const QDateTime t = parseInstantAsWritten(text);
    if (!t.isValid())
        fail(key, QStringLiteral("expected an ISO 8601 instant, got \"%1\"").arg(text));
    return t;
}

std::optional<QDateTime> JsonReader::optInstantAsWritten(const QString &key) const
{
    return isNull(key) ? std::nullopt : std::optional(instantAsWritten(key));
}

QByteArray toJsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    default: {
        // QJsonDocument only holds containers: wrap, write, unwrap.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the two brackets: a string a is written as ["a"], five bytes, and the three from
        // index 1 are the quoted string.
        return wrapped.mid(1, wrapped.size() - 2);
    }
    }
}

QJsonValue parseJsonText(const QByteArray &text, const QString &what)
{
    QJsonParseError error{};
    // Wrapping lets scalars through the container-only parser.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // The size test catches what the brackets would otherwise hide: "1,2" parses as an array of
    // two and empty text as an array of none, and neither is one document.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw DecodeError(what, QStringLiteral("invalid JSON: %1").arg(error.errorString()));
    return doc.array().first();
}

} // namespace zumbel::platform::core
