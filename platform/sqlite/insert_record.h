// The columns an insert or update writes, in the order given; columns not set
// are left out of the statement.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/sql_value.h"

#include <QString>
#include <utility>
#include <vector>

namespace zumbel::platform::sqlite {

class InsertRecord {
public:
    // Sets (or replaces) the value of column.
    InsertRecord &set(const QString &column, SqlValue value);

    template<typename T>
    InsertRecord &setIf(const QString &column, const Field<T> &field)
    {
        if (field.present())
            set(column, toSql(field.value()));
        return *this;
    }

    void reserve(size_t columns) { values_.reserve(columns); }
    const SqlValue *find(QStringView column) const;
    bool has(QStringView column) const { return find(column) != nullptr; }
    bool empty() const { return values_.empty(); }
    const std::vector<std::pair<QString, SqlValue>> &values() const { return values_; }

private:
    std::vector<std::pair<QString, SqlValue>> values_;
};

} // namespace zumbel::platform::sqlite
