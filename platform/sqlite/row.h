// One result row, read by column name.
#pragma once

#include "platform/sqlite/sql_value.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace zumbel::platform::sqlite {

class Row {
public:
    Row(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values);

    const QStringList &columns() const { return *columns_; }
    // Throws DatabaseError when the row has no such column.
    const SqlValue &value(QStringView column) const;
    bool isNull(QStringView column) const;

    // Typed readers throw DatabaseError on NULL (non-opt forms) or a value of
    // another storage class.
    QString text(QStringView column) const;
    std::optional<QString> optText(QStringView column) const;
    qint64 integer(QStringView column) const;
    std::optional<qint64> optInteger(QStringView column) const;
    double real(QStringView column) const;
    // 0 is false, any other number true.
    bool boolean(QStringView column) const;
    std::optional<bool> optBoolean(QStringView column) const;
    // Seconds since the epoch, in local time.
    QDateTime dateTime(QStringView column) const;
    std::optional<QDateTime> optDateTime(QStringView column) const;

private:
    std::shared_ptr<const QStringList> columns_;
    std::vector<SqlValue> values_;
};

} // namespace zumbel::platform::sqlite
