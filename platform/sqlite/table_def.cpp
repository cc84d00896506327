/*
 * Turns a table declaration into SQL text and checks insert and update records against it. An
 * insert is laid out by column position, with two bit masks telling the columns the caller set
 * from those the statement writes, and client defaults are filled in on the way. An update gets
 * only the name and null checks, since columns it leaves out stay as they are. Failed checks throw
 * DatabaseError before a result is returned.
 */
#include "platform/sqlite/table_def.h"

#include "platform/core/errors.h"

#include <QDateTime>

namespace zumbel::platform::sqlite {

using core::DatabaseError;

namespace {

QString sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::Real:
        return QStringLiteral("REAL");
    case ColumnType::Blob:
        return QStringLiteral("BLOB");
    case ColumnType::Integer:
    case ColumnType::Bool:
    case ColumnType::DateTime:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

} // namespace

QString quoteIdentifier(QStringView name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += QLatin1Char('"');
    // Doubling an inner quote keeps it part of the name: a"b becomes "a""b".
    for (QChar c : name) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString ColumnDef::definition() const
{
    // A NOT NULL text column "kind" with the default 'x' gives "kind" TEXT NOT NULL DEFAULT 'x'.
    // The default and the constraint are inserted as raw SQL, so they must already be valid
    // literals and clauses.
    QString out = quoteIdentifier(name) + QLatin1Char(' ') + sqlType(type) +
        (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (sqlDefault)
        out += QStringLiteral(" DEFAULT ") + *sqlDefault;
    if (!constraint.isEmpty())
        out += QLatin1Char(' ') + constraint;
    // Bool is stored as INTEGER, so the check limits it to 0 and 1. A nullable column still takes
    // NULL, because SQLite passes a CHECK that evaluates to NULL.
    if (type == ColumnType::Bool)
        out += QStringLiteral(" CHECK (") + quoteIdentifier(name) + QStringLiteral(" IN (0, 1))");
    return out;
}

TableDef::TableDef(QString name, std::vector<ColumnDef> columns, QStringList primaryKey)
    : name_(std::move(name)), columns_(std::move(columns)), primaryKey_(std::move(primaryKey))
{
    // Column i is bit i of a quint64, so a 65th column would have no bit.
    if (columns_.size() > 64)
        throw DatabaseError(QStringLiteral("%1: too many columns").arg(name_));
    for (const QString &key : std::as_const(primaryKey_))
        keyMask_ |= quint64(1) << indexOf(key);
}

int TableDef::indexOf(QStringView name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name == name)
            return int(i);
    return -1;
}

QString TableDef::quotedName() const
{
    return quoteIdentifier(name_);
}

const ColumnDef *TableDef::column(QStringView name) const
{
    for (const ColumnDef &c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

const ColumnDef &TableDef::requireColumn(QStringView name) const
{
    if (const ColumnDef *c = column(name))
        return *c;
    throw DatabaseError(QStringLiteral("%1 has no column %2").arg(name_, name.toString()));
}

QString TableDef::createStatement() const
{
    QStringList parts;
    for (const ColumnDef &c : columns_)
        parts << c.definition();
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedName() + QStringLiteral(" (") +
        parts.join(QStringLiteral(", "));
    // A key declared through a column's own constraint leaves this list empty, and no table-level
    // clause is written.
    if (!primaryKey_.isEmpty()) {
        QStringList keys;
        for (const QString &k : primaryKey_)
            keys << quoteIdentifier(k);
        sql += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return sql + QStringLiteral(");");
}

QString TableDef::addColumnStatement(QStringView column) const
{
    return QStringLiteral("ALTER TABLE ") + quotedName() + QStringLiteral(" ADD COLUMN ") +
        requireColumn(column).definition() + QLatin1Char(';');
}

void TableDef::checkValues(const InsertRecord &record) const
{
    for (const auto &[name, value] : record.values()) {
        const ColumnDef &c = requireColumn(name);
        // An explicit NULL is refused even when the column has a default, which applies only to a
        // column left out.
        if (!c.nullable && isNull(value))
            throw DatabaseError(QStringLiteral("%1: field %2 must not be null").arg(name_, c.field));
    }
}

InsertRow TableDef::layoutInsert(const InsertRecord &record) const
{
    InsertRow row;
    row.values.resize(columns_.size());
    for (const auto &[name, value] : record.values()) {
        const int index = indexOf(name);
        // Throws for the unknown name, so the index used below is never negative.
        if (index < 0)
            requireColumn(name);
        const ColumnDef &c = columns_[size_t(index)];
        if (!c.nullable && isNull(value))
            throw DatabaseError(QStringLiteral("%1: field %2 must not be null").arg(name_, c.field));
        row.values[size_t(index)] = value;
        row.given |= quint64(1) << index;
    }
    // The masks part from here on: if the caller sets columns 0 and 2 and column 1 defaults to the
    // current time, given stays 5 and written becomes 7.
    row.written = row.given;
    std::optional<SqlValue> now;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const quint64 bit = quint64(1) << i;
        // A column the caller set, even to NULL, keeps that value and gets no client default.
        if (row.given & bit)
            continue;
        const ColumnDef &c = columns_[i];
        if (c.clientDefault == ClientDefault::Now) {
            // The clock is read at most once per row, so all columns filled this way hold the same
            // second.
            if (!now)
                now = SqlValue(qint64(QDateTime::currentSecsSinceEpoch()));
            row.values[i] = *now;
            row.written |= bit;
        } else if (c.required()) {
            throw DatabaseError(QStringLiteral("%1: required field %2 is missing").arg(name_, c.field));
        }
    }
    return row;
}

InsertRecord TableDef::checkedForInsert(const InsertRecord &record) const
{
    const InsertRow row = layoutInsert(record);
    InsertRecord out;
    // Goes by declaration order, not the caller's. Columns that are neither set nor filled in stay
    // out of the record, which leaves their SQL default, NULL or generated key to SQLite.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (row.written & (quint64(1) << i))
            out.set(columns_[i].name, row.values[i]);
    return out;
}

void TableDef::checkForUpdate(const InsertRecord &record) const
{
    checkValues(record);
}

} // namespace zumbel::platform::sqlite
