/*
 * Keeps a record as a list of column and value pairs, searched by exact name, so a column appears
 * once.
 */
#include "platform/sqlite/insert_record.h"

namespace zumbel::platform::sqlite {

InsertRecord &InsertRecord::set(const QString &column, SqlValue value)
{
    // Replacing in place keeps a column's first position: setting a, b, then a again leaves a
    // first.
    for (auto &entry : values_) {
        if (entry.first == column) {
            entry.second = std::move(value);
            return *this;
        }
    }
    values_.emplace_back(column, std::move(value));
    return *this;
}

const SqlValue *InsertRecord::find(QStringView column) const
{
    for (const auto &entry : values_)
        if (entry.first == column)
            return &entry.second;
    return nullptr;
}

} // namespace zumbel::platform::sqlite
