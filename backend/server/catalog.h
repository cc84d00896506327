// The tables, columns, keys and functions of schema public, read from the
// system catalog. Every identifier a request names is looked up here first;
// nothing else reaches SQL text.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace zumbel::backend {

class PgConnection;

struct Column {
    QString name;
    unsigned int type = 0;
    QString typeName; // format_type(), e.g. "timestamp with time zone"
};

struct ForeignKey {
    QString name;
    QString table;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct Table {
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    const Column *column(const QString &columnName) const;
};

struct FunctionArg {
    QString name;
    QString typeName;
};

struct Function {
    QString name;
    QList<FunctionArg> args;
    int defaults = 0; // the last `defaults` arguments may be left out
    QString returnTypeName;
    bool returnsSet = false;
    bool returnsRow = false;
    bool returnsVoid = false;
};

class Catalog {
public:
    static std::shared_ptr<const Catalog> load(PgConnection &conn);
    // A catalog from known parts, for checking requests without a database.
    static std::shared_ptr<const Catalog> fromParts(const QList<Table> &tables, const QList<ForeignKey> &keys,
                                                    const QList<Function> &functions);

    const Table *table(const QString &name) const;
    QList<const Function *> functions(const QString &name) const;
    // Foreign keys between from and to, in either direction.
    QList<const ForeignKey *> keysFrom(const QString &table, const QString &refTable) const;

private:
    QHash<QString, Table> tables_;
    QList<ForeignKey> foreignKeys_;
    QMultiHash<QString, Function> functions_;
};

} // namespace zumbel::backend
