// The values a column holds, and how record field types turn into them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

namespace zumbel::platform::sqlite {

// Text already in UTF-8, the file's encoding: bound as TEXT without a detour
// through QString (a QByteArray alone is a BLOB).
struct Utf8Text {
    QByteArray bytes;
    friend bool operator==(const Utf8Text &, const Utf8Text &) = default;
};

// NULL, INTEGER, REAL, TEXT or BLOB; Utf8Text is TEXT too and only ever bound,
// never read back (a read gives QString).
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray, Utf8Text>;

inline bool isNull(const SqlValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}

inline SqlValue toSql(std::nullopt_t)
{
    return {};
}
inline SqlValue toSql(const QString &value)
{
    return value;
}
inline SqlValue toSql(const char *value)
{
    return QString::fromUtf8(value);
}
inline SqlValue toSql(qint64 value)
{
    return value;
}
inline SqlValue toSql(int value)
{
    return qint64(value);
}
inline SqlValue toSql(bool value)
{
    return qint64(value ? 1 : 0);
}
inline SqlValue toSql(double value)
{
    return value;
}
inline SqlValue toSql(const QByteArray &value)
{
    return value;
}
inline SqlValue toSql(Utf8Text value)
{
    return value;
}
// Whole seconds since the epoch; the fraction of a second is dropped.
inline SqlValue toSql(const QDateTime &value)
{
    return qint64(value.toSecsSinceEpoch());
}

template<typename T>
SqlValue toSql(const std::optional<T> &value)
{
    return value ? toSql(*value) : SqlValue{};
}

} // namespace zumbel::platform::sqlite
