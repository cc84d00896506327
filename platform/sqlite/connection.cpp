/*
 * Runs SQL on one SQLite handle: a statement is prepared once, cached by its text, then bound,
 * stepped and reset for each use. The table-level calls first render SQL and parameters and then
 * take that same path, while inserts add a second cache keyed by column masks, which spares
 * building the text. InsertRows borrows such an insert statement and keeps its bindings from row
 * to row. Writes made through a TableDef leave the table's name in a set that takeWrittenTables
 * hands over and empties.
 */
#include "platform/sqlite/connection.h"

#include "platform/core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace zumbel::platform::sqlite {

using core::DatabaseError;

namespace {

// Leaves a cached statement ready for its next use, whatever happened.
struct ResetOnExit {
    // Null disarms the guard; the InsertRows constructor does so to keep its bindings.
    sqlite3_stmt *statement;
    ~ResetOnExit()
    {
        if (!statement)
            return;
        sqlite3_reset(statement);
        // A reset alone keeps the bindings, and some of them point into memory the caller may free
        // before the statement's next use.
        sqlite3_clear_bindings(statement);
    }
};

SqlValue columnValue(sqlite3_stmt *statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
        // The QString is a copy, as SQLite's buffer lasts only until the next step or reset.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, index));
        return QByteArray(data, sqlite3_column_bytes(statement, index));
    }
    // SQL NULL is the one type left and becomes a default-constructed SqlValue.
    default:
        return {};
    }
}

} // namespace

// SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the handle, so a connection must not be
// used by two threads at once.
std::unique_ptr<Connection> Connection::open(const QString &path, int busyTimeoutMs)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw DatabaseError(QStringLiteral("cannot create the database directory %1").arg(dir));
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The handle is null when SQLite could not even allocate it; the text then comes from the
        // code alone.
        const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        // A failed open can still leave a handle to release. The message was copied before this,
        // as it belongs to the handle.
        sqlite3_close_v2(handle);
        throw DatabaseError(QStringLiteral("cannot open %1: %2 (SQLite error %3)").arg(path, message).arg(rc));
    }
    sqlite3_extended_result_codes(handle, 1);
    // Another process holding the file briefly must not fail our statements.
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    return std::unique_ptr<Connection>(new Connection(handle));
}

Connection::Connection(sqlite3 *handle) : db_(handle) { }

Connection::~Connection()
{
    // The pointers in inserts_ are the same statements, so finalizing them here covers both
    // caches. An InsertRows must be gone by now, since its destructor still resets its statement.
    for (sqlite3_stmt *statement : std::as_const(statements_))
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

// Does not return. The message is read from the handle, so call this before another SQLite call on
// it can replace the text.
void Connection::fail(int code, const QString &context) const
{
    throw DatabaseError(QStringLiteral("%1 (SQLite error %2) in: %3")
                            .arg(QString::fromUtf8(sqlite3_errmsg(db_)))
                            .arg(code)
                            .arg(context));
}

// Equal text gives the same statement, so one use has to end before the next begins. The
// connection owns the result; callers reset it but never finalize it. Text that fails to compile
// is not cached.
sqlite3_stmt *Connection::prepare(const QString &sql)
{
    if (sqlite3_stmt *cached = statements_.value(sql))
        return cached;
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                      nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(rc, sql);
    }
    statements_.insert(sql, statement);
    return statement;
}

void Connection::bindOne(sqlite3_stmt *statement, int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (const auto *n = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(statement, index, *n);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement, index, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        // Handed over as UTF-8, the file's encoding: SQLite's own conversion
        // from UTF-16 costs more than Qt's.
        const QByteArray utf8 = s->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed at the end of
        // this branch.
        rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    } else if (const auto *u = std::get_if<Utf8Text>(&value)) {
        // The value outlives the step; the bindings are cleared after it.
        rc = sqlite3_bind_text64(statement, index, u->bytes.constData(), sqlite3_uint64(u->bytes.size()), SQLITE_STATIC,
                                 SQLITE_UTF8);
    } else if (const auto *b = std::get_if<QByteArray>(&value)) {
        // Bound without a copy: the value must stay unchanged in its place until the bindings are
        // cleared or replaced.
        rc = sqlite3_bind_blob64(statement, index, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
    } else {
        rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK)
        fail(rc, QString::fromUtf8(sqlite3_sql(statement)));
}

void Connection::bind(sqlite3_stmt *statement, const std::vector<SqlValue> &params)
{
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1. A placeholder beyond the
    // end of params stays NULL, as the last use cleared its binding.
    for (size_t i = 0; i < params.size(); ++i)
        bindOne(statement, int(i) + 1, params[i]);
}

// Steps the statement to its end. With out null the rows are stepped over and dropped, which lets
// execute() take statements that return some.
void Connection::run(sqlite3_stmt *statement, const QString &sql, std::vector<Row> *out)
{
    std::shared_ptr<QStringList> names;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, sql.isEmpty() ? QString::fromUtf8(sqlite3_sql(statement)) : sql);
        if (!out)
            continue;
        const int count = sqlite3_column_count(statement);
        // The names are read at the first row and shared by all rows of this run.
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < count; ++i)
                names->append(QString::fromUtf8(sqlite3_column_name(statement, i)));
        }
        std::vector<SqlValue> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(columnValue(statement, i));
        out->emplace_back(names, std::move(values));
    }
}

void Connection::execute(const QString &sql, const std::vector<SqlValue> &params)
{
    sqlite3_stmt *statement = prepare(sql);
    // Set up before binding, so that a failed bind also leaves the cached statement clean.
    ResetOnExit reset{statement};
    bind(statement, params);
    run(statement, sql, nullptr);
}

std::vector<Row> Connection::query(const QString &sql, const std::vector<SqlValue> &params)
{
    sqlite3_stmt *statement = prepare(sql);
    ResetOnExit reset{statement};
    bind(statement, params);
    std::vector<Row> rows;
    run(statement, sql, &rows);
    return rows;
}

// Answers an empty string for a sound file and otherwise a description of the damage. A failure
// that says nothing about the file's content, such as a locked database, is thrown instead.
QString Connection::damage()
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check;", -1, &statement, nullptr);
    QStringList found;
    // SQLITE_OK from the prepare starts the loop and SQLITE_ROW keeps it going. A failed prepare
    // skips it and keeps its code for the checks below, since a badly damaged file can fail that
    // early.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    // Extended codes carry the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return message;
    if (rc != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("%1 (SQLite error %2) in: PRAGMA quick_check;").arg(message).arg(rc));
    // A check that finds nothing wrong answers with the single row "ok"; other rows each describe
    // a problem.
    if (found == QStringList{QStringLiteral("ok")})
        return {};
    return found.join(QStringLiteral("; "));
}

int Connection::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version;"));
    return rows.empty() ? 0 : int(rows.front().integer(u"user_version"));
}

void Connection::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the number is the code's own schema version.
    execute(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

// Builds the insert for one combination of table, written columns, updated columns and upsert. Bit
// i of a mask stands for column i, so a mask has room for 64 columns. With columns id, name, age,
// key id, written 0b111 and update 0b110, all three are inserted and a conflict on id sets name
// and age from excluded, the row that could not be inserted.
sqlite3_stmt *Connection::insertStatement(const InsertKey &key)
{
    if (sqlite3_stmt *cached = inserts_.value(key))
        return cached;
    const TableDef &table = *key.table;
    QStringList columns;
    QStringList marks;
    QStringList assignments;
    for (size_t i = 0; i < table.columns().size(); ++i) {
        const quint64 bit = quint64(1) << i;
        const QString quoted = quoteIdentifier(table.columns()[i].name);
        if (key.written & bit) {
            // Columns go in by table order, so parameter n belongs to the n-th set bit of written.
            // The binding loops count the same way.
            columns << quoted;
            marks << QStringLiteral("?");
        }
        if (key.update & bit)
            assignments << quoted + QStringLiteral(" = excluded.") + quoted;
    }
    QString sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.quotedName())
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table.quotedName(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (key.upsert) {
        QStringList keys;
        for (const QString &k : table.primaryKey())
            keys << quoteIdentifier(k);
        if (keys.isEmpty())
            throw DatabaseError(QStringLiteral("%1 has no primary key to update on").arg(table.name()));
        sql += QStringLiteral(" ON CONFLICT (%1) ").arg(keys.join(QStringLiteral(", ")));
        // With nothing but key columns given there is nothing to set, and an existing row is left
        // as it is.
        sql += assignments.isEmpty() ? QStringLiteral("DO NOTHING")
                                     : QStringLiteral("DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
    }
    sqlite3_stmt *statement = prepare(sql);
    inserts_.insert(key, statement);
    return statement;
}

void Connection::runInsert(const TableDef &table, const InsertRecord &record, bool upsert)
{
    const InsertRow row = table.layoutInsert(record);
    // The update part: the columns the caller gave, key columns aside.
    const quint64 update = upsert ? row.given & ~table.primaryKeyMask() : 0;
    // With id and name given (0b011) and id the key (0b001), update is 0b010: only name changes on
    // conflict. A column that is written but not given keeps its value in an existing row.
    sqlite3_stmt *statement = insertStatement({&table, row.written, update, upsert});
    // Declared after row and so destroyed before it: the bindings are cleared while the blobs they
    // point to still exist.
    ResetOnExit reset{statement};
    // Counts only written columns: for written 0b101, values[0] goes to parameter 1 and values[2]
    // to parameter 2.
    int index = 0;
    for (size_t i = 0; i < row.values.size(); ++i)
        if (row.written & (quint64(1) << i))
            bindOne(statement, ++index, row.values[i]);
    run(statement, QString(), nullptr);
    // Reached only when the insert succeeded, as run() throws otherwise.
    markWritten(table.name());
}

// The shape fixes which columns every row writes and gives their first values. The statement is
// the cached one runInsert would use for the same key, so the InsertRows needs it to itself for as
// long as it lives.
InsertRows Connection::insertRows(const TableDef &table, const InsertRecord &shape, bool upsert)
{
    InsertRow row = table.layoutInsert(shape);
    const quint64 update = upsert ? row.given & ~table.primaryKeyMask() : 0;
    sqlite3_stmt *statement = insertStatement({&table, row.written, update, upsert});
    return InsertRows(*this, table, statement, std::move(row));
}

InsertRows::InsertRows(Connection &connection, const TableDef &table, sqlite3_stmt *statement, InsertRow row)
    : connection_(connection), table_(table), statement_(statement), values_(std::move(row.values)),
      parameters_(values_.size(), 0)
{
    // A constructor that throws gets no destructor call, so this guard cleans the statement if a
    // bind fails.
    ResetOnExit clearOnFailure{statement_};
    int parameter = 0;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (row.written & (quint64(1) << i)) {
            // Columns that are not written keep 0, which is free as a marker because parameters
            // start at 1.
            parameters_[i] = ++parameter;
            // Bound from values_, not from row: the member outlives the steps, as values bound
            // without a copy require.
            connection_.bindOne(statement_, parameter, values_[i]);
        }
    }
    clearOnFailure.statement = nullptr;
}

// Hands the shared statement back to the cache without bindings into values_, which is about to be
// destroyed.
InsertRows::~InsertRows()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void InsertRows::set(int column, SqlValue value)
{
    // A negative index, one past the end and a column outside the shape all give 0 and are refused
    // below.
    const int parameter = column >= 0 && size_t(column) < parameters_.size() ? parameters_[size_t(column)] : 0;
    if (parameter == 0)
        throw DatabaseError(QStringLiteral("%1: column %2 is not one the rows write").arg(table_.name()).arg(column));
    const ColumnDef &c = table_.columns()[size_t(column)];
    if (!c.nullable && isNull(value))
        throw DatabaseError(QStringLiteral("%1: field %2 must not be null").arg(table_.name(), c.field));
    SqlValue &kept = values_[size_t(column)];
    // The value moves into its lasting place before it is bound, because the binding may point
    // into it. The null check comes earlier, so a refused null leaves the old value bound.
    kept = std::move(value);
    connection_.bindOne(statement_, parameter, kept);
}

// Writes one row from the current bindings. A column not set since the last call repeats its
// value.
void InsertRows::insert()
{
    // Ready for the next row whatever happens; the bindings stay.
    struct Reset {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{statement_};
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_DONE)
        connection_.fail(rc, QString::fromUtf8(sqlite3_sql(statement_)));
    // One mark per InsertRows is made, at the first row that succeeds.
    if (!marked_) {
        connection_.markWritten(table_.name());
        marked_ = true;
    }
}

qint64 Connection::insert(const TableDef &table, const InsertRecord &record)
{
    runInsert(table, record, false);
    // Read at once, before another insert on this handle changes it.
    return sqlite3_last_insert_rowid(db_);
}

void Connection::insertOnConflictUpdate(const TableDef &table, const InsertRecord &record)
{
    runInsert(table, record, true);
}

// Columns are listed in table order, so a RowView index is the column's position in
// table.columns(). Parameters are added in the order their placeholders appear: the filter's
// first, the limit last.
QString Connection::selectSql(const TableDef &table, const Query &query, std::vector<SqlValue> &params) const
{
    QStringList columns;
    for (const ColumnDef &c : table.columns())
        columns << quoteIdentifier(c.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table.quotedName());
    query.where.render(table, sql, params);
    if (!query.orderBy.empty()) {
        QStringList terms;
        for (const OrderTerm &term : query.orderBy)
            terms << quoteIdentifier(table.requireColumn(term.column).name) +
                    (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    if (query.limit) {
        sql += QStringLiteral(" LIMIT ?");
        params.push_back(*query.limit);
    }
    return sql;
}

std::vector<Row> Connection::select(const TableDef &table, const Query &query)
{
    std::vector<SqlValue> params;
    const QString sql = selectSql(table, query, params);
    // The parameter named query hides the method, hence this->.
    return this->query(sql, params);
}

// Hands rows over one at a time without collecting them. The statement stays in use during onRow,
// so the callback must not run the same SQL on this connection. An exception from it ends the
// loop, and the statement is still reset.
void Connection::selectEach(const TableDef &table, const Query &query,
                            const std::function<void(const RowView &)> &onRow)
{
    std::vector<SqlValue> params;
    const QString sql = selectSql(table, query, params);
    sqlite3_stmt *statement = prepare(sql);
    ResetOnExit reset{statement};
    bind(statement, params);
    // One view serves all rows: it reads whatever row the statement is on, so it must not be kept
    // after the callback returns.
    const RowView view(statement);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            fail(rc, sql);
        onRow(view);
    }
}

bool RowView::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 RowView::integer(int column) const
{
    // SQL NULL reads as 0 here; isNull tells the two apart.
    return sqlite3_column_int64(statement_, column);
}

QString RowView::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// The bytes belong to SQLite and last only until the next step or reset; text() makes a copy. SQL
// NULL gives an empty view.
QByteArrayView RowView::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
}

qint64 Connection::count(const TableDef &table, const Filter &where)
{
    // The alias n is the name the result is looked up by below.
    QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM ") + table.quotedName();
    std::vector<SqlValue> params;
    where.render(table, sql, params);
    const auto rows = query(sql, params);
    return rows.empty() ? 0 : rows.front().integer(u"n");
}

qint64 Connection::update(const TableDef &table, const InsertRecord &values, const Filter &where)
{
    table.checkForUpdate(values);
    // UPDATE needs at least one assignment, so empty values end here without touching the database
    // or marking the table.
    if (values.empty())
        return 0;
    QStringList assignments;
    std::vector<SqlValue> params;
    for (const auto &[name, value] : values.values()) {
        assignments << quoteIdentifier(name) + QStringLiteral(" = ?");
        // The SET parameters must come before the filter's, as their placeholders do in the text.
        params.push_back(value);
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table.quotedName(), assignments.join(QStringLiteral(", ")));
    where.render(table, sql, params);
    execute(sql, params);
    markWritten(table.name());
    // Counts the rows the filter matched, including those whose values stayed the same. The table
    // is marked even when that is 0.
    return sqlite3_changes64(db_);
}

qint64 Connection::remove(const TableDef &table, const Filter &where)
{
    QString sql = QStringLiteral("DELETE FROM ") + table.quotedName();
    std::vector<SqlValue> params;
    where.render(table, sql, params);
    execute(sql, params);
    markWritten(table.name());
    return sqlite3_changes64(db_);
}

bool Connection::inTransaction() const
{
    // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK.
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::rollback()
{
    // Some errors (a full disk, an I/O error) have rolled back already.
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The swap empties the set, so the next call reports only tables written after this one. SQL given
// directly to execute() or query() marks no table.
QSet<QString> Connection::takeWrittenTables()
{
    QSet<QString> out;
    out.swap(written_);
    return out;
}

} // namespace zumbel::platform::sqlite
