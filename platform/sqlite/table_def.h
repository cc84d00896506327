// A table declared once in code: its columns in order, its key, the statement
// that creates it, and the checks an insert record passes before SQLite sees it.
// Identifiers in generated SQL come only from these declarations.
#pragma once

#include "platform/sqlite/insert_record.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zumbel::platform::sqlite {

enum class ColumnType { Text, Integer, Real, Blob, Bool, DateTime };

// Computed by the application when an insert leaves the column out.
enum class ClientDefault { None, Now };

struct ColumnDef {
    QString name = {};
    // The record field that carries the column (named in errors).
    QString field = {};
    ColumnType type = ColumnType::Text;
    bool nullable = false;
    // SQL literal, e.g. "'unspecified'" or "0".
    std::optional<QString> sqlDefault = {};
    // Written after the default, e.g. "PRIMARY KEY AUTOINCREMENT".
    QString constraint = {};
    ClientDefault clientDefault = ClientDefault::None;
    // Given by SQLite when left out (an autoincrement key).
    bool generated = false;

    // "name" TYPE NULL|NOT NULL [DEFAULT x] [constraint] [CHECK for truth values]
    QString definition() const;
    bool required() const { return !nullable && !sqlDefault && clientDefault == ClientDefault::None && !generated; }
};

// An insert laid out by column, as the connection binds it: values in
// column order; bit i of written marks the columns the statement writes, bit
// i of given the columns the caller set (what an upsert updates).
struct InsertRow {
    std::vector<SqlValue> values;
    quint64 written = 0;
    quint64 given = 0;
};

class TableDef {
public:
    // At most 64 columns (column sets are bit masks).
    TableDef(QString name, std::vector<ColumnDef> columns, QStringList primaryKey = {});

    const QString &name() const { return name_; }
    QString quotedName() const;
    const std::vector<ColumnDef> &columns() const { return columns_; }
    const QStringList &primaryKey() const { return primaryKey_; }

    const ColumnDef *column(QStringView name) const;
    // -1 when there is no such column.
    int indexOf(QStringView name) const;
    // Throws DatabaseError for a column this table does not have.
    const ColumnDef &requireColumn(QStringView name) const;

    QString createStatement() const;
    QString addColumnStatement(QStringView column) const;

    // The record an insert writes: unknown columns and nulls in NOT NULL
    // columns refused, required columns checked, client defaults filled in.
    InsertRecord checkedForInsert(const InsertRecord &record) const;
    InsertRow layoutInsert(const InsertRecord &record) const;
    // An update writes only what is present; the same column and null checks.
    void checkForUpdate(const InsertRecord &record) const;

    quint64 primaryKeyMask() const { return keyMask_; }

private:
    void checkValues(const InsertRecord &record) const;

    QString name_;
    std::vector<ColumnDef> columns_;
    QStringList primaryKey_;
    quint64 keyMask_ = 0;
};

// "name" with inner double quotes doubled.
QString quoteIdentifier(QStringView name);

} // namespace zumbel::platform::sqlite
