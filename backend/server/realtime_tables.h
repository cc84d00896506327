// What the realtime service knows of the tables in schema public: columns
// with their type names, primary key, whether changes are captured, and the
// row-level security read rule per database role, as one SQL condition over
// the row's columns. Read from the system catalog.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace zumbel::backend {

class PgConnection;

struct RealtimeTable {
    QString name;
    bool published = false;
    QStringList columns;
    QHash<QString, QString> columnType; // column -> format_type() text, for casts
    QJsonArray columnsJson; // [{"name", "type"}] as change pushes carry it
    QStringList primaryKey;
    // role -> condition; a role without an entry reads nothing (no rule or no grant).
    QHash<QString, QString> readRule;
};

using RealtimeTables = QHash<QString, RealtimeTable>;

std::shared_ptr<const RealtimeTables> loadRealtimeTables(PgConnection &conn);

// One recorded change, as the capture trigger wrote it.
struct RowChange {
    qint64 id = 0;
    QString table;
    QString operation; // INSERT | UPDATE | DELETE
    QByteArray primaryKey; // JSON object text
    QByteArray oldRow; // JSON object text; empty for an insert
    QString commitTimestamp;
};

} // namespace zumbel::backend
