// The columns of a typed table, each stated once: its name, the row record
// member it is read into and the insert record field it is written from. The
// SQL type and nullability follow the member's C++ type, and the field named
// in errors is the column name in camelCase, as the members are named.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/row.h"
#include "platform/sqlite/table.h"
#include "platform/sqlite/table_def.h"

#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace zumbel::platform::sqlite {

// How a member of C++ type T is stored and read back.
template<typename T>
struct ColumnValue;

template<>
struct ColumnValue<QString> {
    static constexpr ColumnType type = ColumnType::Text;
    static QString read(const Row &row, QStringView column) { return row.text(column); }
};
template<>
struct ColumnValue<qint64> {
    static constexpr ColumnType type = ColumnType::Integer;
    static qint64 read(const Row &row, QStringView column) { return row.integer(column); }
};
template<>
struct ColumnValue<int> {
    static constexpr ColumnType type = ColumnType::Integer;
    static int read(const Row &row, QStringView column) { return int(row.integer(column)); }
};
template<>
struct ColumnValue<double> {
    static constexpr ColumnType type = ColumnType::Real;
    static double read(const Row &row, QStringView column) { return row.real(column); }
};
template<>
struct ColumnValue<bool> {
    static constexpr ColumnType type = ColumnType::Bool;
    static bool read(const Row &row, QStringView column) { return row.boolean(column); }
};
template<>
struct ColumnValue<QDateTime> {
    static constexpr ColumnType type = ColumnType::DateTime;
    static QDateTime read(const Row &row, QStringView column) { return row.dateTime(column); }
};
template<typename T>
struct ColumnValue<std::optional<T>> {
    static constexpr ColumnType type = ColumnValue<T>::type;
    static std::optional<T> read(const Row &row, QStringView column)
    {
        if (row.isNull(column))
            return std::nullopt;
        return ColumnValue<T>::read(row, column);
    }
};

template<typename T>
inline constexpr bool isNullableColumn = false;
template<typename T>
inline constexpr bool isNullableColumn<std::optional<T>> = true;

// What a column's member type does not say.
struct ColumnOptions {
    // SQL literal, e.g. "'unspecified'" or "0".
    std::optional<QString> sqlDefault = {};
    // Written after the default, e.g. "PRIMARY KEY AUTOINCREMENT".
    QString constraint = {};
    ClientDefault clientDefault = ClientDefault::None;
    // Given by SQLite when left out (an autoincrement key).
    bool generated = false;
};

// "daily_log_id" -> "dailyLogId".
QString camelCaseField(QStringView column);

template<typename Data, typename Companion = ReadOnly>
class TableColumns {
public:
    struct Column {
        ColumnDef def;
        std::function<void(const Row &, Data &)> read;
        // Empty for a table that is only ever read.
        std::function<void(const Companion &, InsertRecord &)> write;
    };

    TableColumns(QString table, std::initializer_list<Column> columns, QStringList primaryKey = {})
        : columns_(columns), def_(std::move(table), definitions(columns), std::move(primaryKey))
    {
    }

    const TableDef &def() const { return def_; }

    Data read(const Row &row) const
    {
        Data out;
        for (const Column &column : columns_)
            column.read(row, out);
        return out;
    }

    // The present fields of values, in column order.
    InsertRecord record(const Companion &values) const requires(!std::same_as<Companion, ReadOnly>)
    {
        InsertRecord out;
        out.reserve(columns_.size());
        for (const Column &column : columns_)
            column.write(values, out);
        return out;
    }

private:
    static std::vector<ColumnDef> definitions(std::initializer_list<Column> columns)
    {
        std::vector<ColumnDef> out;
        out.reserve(columns.size());
        for (const Column &column : columns)
            out.push_back(column.def);
        return out;
    }

    std::vector<Column> columns_;
    TableDef def_;
};

template<typename T>
ColumnDef columnDef(QStringView name, const ColumnOptions &options)
{
    return ColumnDef{.name = name.toString(),
                     .field = camelCaseField(name),
                     .type = ColumnValue<T>::type,
                     .nullable = isNullableColumn<T>,
                     .sqlDefault = options.sqlDefault,
                     .constraint = options.constraint,
                     .clientDefault = options.clientDefault,
                     .generated = options.generated};
}

// A column of a table that is only ever read.
template<typename Data, typename T>
typename TableColumns<Data>::Column column(QStringView name, T Data::*member, ColumnOptions options = {})
{
    ColumnDef def = columnDef<T>(name, options);
    const QString key = def.name;
    return {.def = std::move(def),
            .read = [key, member](const Row &row, Data &out) { out.*member = ColumnValue<T>::read(row, key); },
            .write = {}};
}

// A column read into member and written from field.
template<typename Data, typename Companion, typename T>
typename TableColumns<Data, Companion>::Column column(QStringView name, T Data::*member, Field<T> Companion::*field,
                                                      ColumnOptions options = {})
{
    auto readOnly = column(name, member, std::move(options));
    const QString key = readOnly.def.name;
    return {.def = std::move(readOnly.def),
            .read = std::move(readOnly.read),
            .write = [key, field](const Companion &in, InsertRecord &out) { out.setIf(key, in.*field); }};
}

} // namespace zumbel::platform::sqlite
