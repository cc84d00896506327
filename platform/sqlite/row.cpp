/*
 * Reads the values of one result row by column name and hands them out as C++ types. The typed
 * readers all go through one lookup, which finds the name's position in the shared column list and
 * takes the value at that position, so names and values must be in the same order. The optional
 * readers test for NULL first and then use the plain reader, so a wrong storage class still
 * throws.
 */
#include "platform/sqlite/row.h"

#include "platform/core/errors.h"

namespace zumbel::platform::sqlite {

using core::DatabaseError;

Row::Row(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values))
{
}

const SqlValue &Row::value(QStringView column) const
{
    const qsizetype index = columns_->indexOf(column);
    // The second test covers a row that holds fewer values than there are column names.
    if (index < 0 || size_t(index) >= values_.size())
        throw DatabaseError(QStringLiteral("no column %1 in the result").arg(column.toString()));
    return values_[size_t(index)];
}

bool Row::isNull(QStringView column) const
{
    // The qualifier is needed: a plain isNull would find this member, which takes a column name,
    // not a value.
    return sqlite::isNull(value(column));
}

namespace {

[[noreturn]] void wrongType(QStringView column, const char *wanted)
{
    throw DatabaseError(QStringLiteral("column %1 does not hold %2").arg(column.toString(), QLatin1String(wanted)));
}

} // namespace

QString Row::text(QStringView column) const
{
    const SqlValue &v = value(column);
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    wrongType(column, "text");
}

std::optional<QString> Row::optText(QStringView column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

qint64 Row::integer(QStringView column) const
{
    const SqlValue &v = value(column);
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    wrongType(column, "an integer");
}

std::optional<qint64> Row::optInteger(QStringView column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

double Row::real(QStringView column) const
{
    const SqlValue &v = value(column);
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    // Integers are widened, so a stored 3 reads as 3.0; integer() does not accept a REAL in
    // return.
    if (const auto *i = std::get_if<qint64>(&v))
        return double(*i);
    wrongType(column, "a number");
}

bool Row::boolean(QStringView column) const
{
    return integer(column) != 0;
}

std::optional<bool> Row::optBoolean(QStringView column) const
{
    if (isNull(column))
        return std::nullopt;
    return boolean(column);
}

QDateTime Row::dateTime(QStringView column) const
{
    return QDateTime::fromSecsSinceEpoch(integer(column));
}

std::optional<QDateTime> Row::optDateTime(QStringView column) const
{
    if (isNull(column))
        return std::nullopt;
    return dateTime(column);
}

} // namespace zumbel::platform::sqlite
