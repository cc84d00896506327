// A libpq connection owned by one thread, with parameterised statements only.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef unsigned int Oid;

namespace zumbel::backend {

// Keywords and values as PQconnectdbParams takes them.
using ConnParams = std::vector<std::pair<QByteArray, QByteArray>>;

// A failed statement, with the fields PostgreSQL reported.
class PgError : public std::runtime_error {
public:
    PgError(QString sqlState, QString message, QString detail = {}, QString hint = {}, bool sessionLost = false);
    const QString &sqlState() const { return sqlState_; }
    const QString &message() const { return message_; }
    const QString &detail() const { return detail_; }
    const QString &hint() const { return hint_; }
    // There is no session (it ended, or none could be opened): the statement
    // may work on a new one, so the caller may try again.
    bool sessionLost() const { return sessionLost_; }

private:
    QString sqlState_;
    QString message_;
    QString detail_;
    QString hint_;
    bool sessionLost_;
};

// One statement parameter: text form or SQL NULL, with an optional type.
struct PgParam {
    std::optional<QByteArray> value;
    Oid type = 0;

    static PgParam text(const QByteArray &v, Oid t = 0) { return {v, t}; }
    static PgParam text(const QString &v, Oid t = 0) { return {v.toUtf8(), t}; }
    static PgParam null(Oid t = 0) { return {std::nullopt, t}; }
};

// One statement of a pipeline.
struct PgStatement {
    QByteArray sql;
    std::vector<PgParam> params;
};

class PgResult {
public:
    explicit PgResult(PGresult *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    // Rows changed by the statement (INSERT/UPDATE/DELETE), 0 otherwise.
    int affected() const;

private:
    PGresult *result_;
};

class PgConnection {
public:
    // No conninfo text is built from the values.
    static std::unique_ptr<PgConnection> open(const ConnParams &params);
    // A connection string as libpq reads it: a postgresql:// URL or
    // "key=value ..." (a bare word is a database name). The error message
    // never carries the string's password.
    static std::unique_ptr<PgConnection> openUrl(const QByteArray &url);
    // The options of a connection string except user and password, to reach
    // the same database as another role. Throws on a malformed string.
    static ConnParams serverParams(const QByteArray &url);
    ~PgConnection();

    PgResult exec(const QByteArray &sql, const std::vector<PgParam> &params = {});
    // The statements sent at once and answered in one round trip: their
    // results in order. The first failure is thrown once every answer is in;
    // the statements after it were not run (a transaction they were in is
    // left aborted, for the caller to roll back).
    std::vector<PgResult> execPipeline(const std::vector<PgStatement> &statements);
    // Several statements without parameters (migration files); simple protocol.
    void execScript(const QByteArray &sql);
    // The session is gone, or unfit for statements: its owner opens a new
    // connection, with its own set-up, instead of using this one.
    bool isBroken() const;
    // isBroken(), having first read what a server that ended an idle session
    // sent, so that it is not the next statement that fails. Not for a
    // listening connection: notifications read here wake no socket notifier.
    bool checkBroken();
    PGconn *raw() const { return conn_; }
    // host, port, dbname of the live connection.
    QByteArray info(const char *keyword) const;

private:
    explicit PgConnection(PGconn *conn) : conn_(conn) { }
    static std::unique_ptr<PgConnection> connect(const ConnParams &params, bool expand, const QByteArray &secretSource);
    [[noreturn]] void throwFrom(PGresult *result);
    PGconn *conn_;
    bool broken_ = false;
};

// Runs fn inside BEGIN/COMMIT; rolls back when it throws.
template<typename Fn>
auto inTransaction(PgConnection &conn, Fn &&fn) -> decltype(fn())
{
    conn.exec("begin");
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            conn.exec("commit");
        } else {
            auto result = fn();
            conn.exec("commit");
            return result;
        }
    } catch (...) {
        try {
            conn.exec("rollback");
        } catch (...) {
        }
        throw;
    }
}

} // namespace zumbel::backend
