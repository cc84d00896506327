// The SQLite connection itself. Lives on the database worker thread and is
// only ever touched there (through Database::run and the open handler).
#pragma once

#include "platform/sqlite/filter.h"
#include "platform/sqlite/insert_record.h"
#include "platform/sqlite/row.h"
#include "platform/sqlite/table_def.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zumbel::platform::sqlite {

// The current row of a running select, read in place by column index (the
// table's column order). Valid only inside the callback that receives it.
class RowView {
public:
    explicit RowView(sqlite3_stmt *statement) : statement_(statement) { }
    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    // The UTF-8 bytes of a text value, without a copy.
    QByteArrayView utf8(int column) const;

private:
    sqlite3_stmt *statement_;
};

class Connection;

// Many rows of one shape written one after another into one table: the
// statement is found and the shape laid out and bound once; a row then binds
// only the columns it replaces. While it lives, no other insert of the same
// shape may run on its connection (they share the statement).
class InsertRows {
public:
    InsertRows(const InsertRows &) = delete;
    InsertRows &operator=(const InsertRows &) = delete;
    ~InsertRows();

    // Replaces the value of column (the table's column index, one the shape
    // set) for the rows that follow; the same null check as an insert.
    void set(int column, SqlValue value);
    // Writes a row with the values set now.
    void insert();

private:
    friend class Connection;
    InsertRows(Connection &connection, const TableDef &table, sqlite3_stmt *statement, InsertRow row);

    Connection &connection_;
    const TableDef &table_;
    sqlite3_stmt *statement_;
    // Column values, kept alive while bound; parameter numbers by column (0: not written).
    std::vector<SqlValue> values_;
    std::vector<int> parameters_;
    bool marked_ = false;
};

class Connection {
public:
    // Creates the file's directory and the file when missing. A statement that
    // finds the file locked by another connection waits up to busyTimeoutMs.
    static std::unique_ptr<Connection> open(const QString &path, int busyTimeoutMs = 5000);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // sql is text from code; every value goes in params.
    void execute(const QString &sql, const std::vector<SqlValue> &params = {});
    std::vector<Row> query(const QString &sql, const std::vector<SqlValue> &params = {});

    // Empty when SQLite's quick_check finds the file sound, else what it found
    // (a file that is not a database at all counts as damaged). Other
    // failures, such as a lock held elsewhere, throw.
    QString damage();

    int userVersion();
    void setUserVersion(int version);

    // Returns the new row's rowid.
    qint64 insert(const TableDef &table, const InsertRecord &record);
    // On a primary-key conflict updates exactly the columns present in record.
    void insertOnConflictUpdate(const TableDef &table, const InsertRecord &record);
    // Rows shaped like shape (its columns, its client defaults filled in once),
    // inserted or, with upsert, updated as insertOnConflictUpdate does.
    InsertRows insertRows(const TableDef &table, const InsertRecord &shape, bool upsert);
    std::vector<Row> select(const TableDef &table, const Query &query = {});
    // The same rows, each handed to onRow in place; for reads that keep only
    // part of a row.
    void selectEach(const TableDef &table, const Query &query, const std::function<void(const RowView &)> &onRow);
    qint64 count(const TableDef &table, const Filter &where = {});
    // Both return the number of rows changed.
    qint64 update(const TableDef &table, const InsertRecord &values, const Filter &where);
    qint64 remove(const TableDef &table, const Filter &where);

    // Runs work in one transaction (or inside the one already open): all of
    // it is written, or nothing.
    template<typename F>
    auto transaction(F &&work)
    {
        if (inTransaction())
            return work();
        execute(QStringLiteral("BEGIN"));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
                work();
                execute(QStringLiteral("COMMIT"));
            } else {
                auto result = work();
                execute(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool inTransaction() const;

    // Tables written since the last take; watched queries re-run on them.
    void markWritten(const QString &table) { written_.insert(table); }
    QSet<QString> takeWrittenTables();

private:
    friend class InsertRows;

    // Statements of inserts, kept per table and column set.
    struct InsertKey {
        const TableDef *table;
        quint64 written;
        quint64 update;
        bool upsert;
        bool operator==(const InsertKey &) const = default;
        friend size_t qHash(const InsertKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, quintptr(key.table), key.written, key.update, key.upsert);
        }
    };

    explicit Connection(sqlite3 *handle);
    void runInsert(const TableDef &table, const InsertRecord &record, bool upsert);
    sqlite3_stmt *insertStatement(const InsertKey &key);
    sqlite3_stmt *prepare(const QString &sql);
    void bind(sqlite3_stmt *statement, const std::vector<SqlValue> &params);
    void bindOne(sqlite3_stmt *statement, int index, const SqlValue &value);
    // Steps a bound statement to its end; rows are collected when out is given.
    void run(sqlite3_stmt *statement, const QString &sql, std::vector<Row> *out);
    void rollback();
    QString selectSql(const TableDef &table, const Query &query, std::vector<SqlValue> &params) const;
    [[noreturn]] void fail(int code, const QString &context) const;

    sqlite3 *db_;
    QHash<QString, sqlite3_stmt *> statements_;
    QHash<InsertKey, sqlite3_stmt *> inserts_;
    QSet<QString> written_;
};

} // namespace zumbel::platform::sqlite
