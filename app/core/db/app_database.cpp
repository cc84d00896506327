#include "app/core/db/app_database.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/sqlite/filter.h"
#include "platform/sqlite/insert_record.h"
#include "platform/sqlite/temp_directory.h"

#include <QDir>
#include <optional>

namespace zumbel {

using namespace platform::sqlite;

QString AppDatabase::filePath(const QString &documentsDirectory)
{
    if (documentsDirectory.isEmpty())
        throw platform::core::DatabaseError(QStringLiteral("no documents directory to keep the database in"));
    return QDir(documentsDirectory).filePath(fileName());
}

AppDatabase::AppDatabase(QString documentsDirectory, QString accountAtOpen)
    : db_([&] {
          setTemporaryDirectoryOnce(QDir::tempPath());
          Database::Options options{
              [dir = std::move(documentsDirectory)] { return filePath(dir); },
              [account = accountAtOpen](Connection &connection) { migrate(connection, account); }};
          options.moveDamagedAside = true;
          options.salvage = [account = std::move(accountAtOpen)](Connection &fresh, Connection &damaged) {
              return carryOverOutbox(fresh, damaged, account);
          };
          return std::make_unique<Database>(std::move(options));
      }()),
      dailyLogsCache_(*db_, dailyLogsCacheDef()), pottyEntriesCache_(*db_, pottyEntriesCacheDef()),
      sleepEntriesCache_(*db_, sleepEntriesCacheDef()), nappyEntriesCache_(*db_, nappyEntriesCacheDef()),
      milkEntriesCache_(*db_, milkEntriesCacheDef()), incidentsCache_(*db_, incidentsCacheDef()),
      entityCache_(*db_, entityCacheDef()), pendingOperations_(*db_, pendingOperationsDef())
{
    QObject::connect(db_.get(), &Database::damagedFileMovedAside, db_.get(),
                     [](const QString &aside, const QString &damage) {
                         platform::core::debugLog(
                             QStringLiteral("[Database] damaged file moved aside to %1 (%2); started a fresh one")
                                 .arg(aside, damage));
                     });
}

AppDatabase::~AppDatabase() = default;

const std::vector<const TableDef *> &AppDatabase::allSchemaEntities()
{
    static const std::vector<const TableDef *> tables = {
        &dailyLogsCacheDef(),   &pottyEntriesCacheDef(), &sleepEntriesCacheDef(), &nappyEntriesCacheDef(),
        &milkEntriesCacheDef(), &incidentsCacheDef(),    &entityCacheDef(),       &pendingOperationsDef(),
    };
    return tables;
}

int AppDatabase::carryOverOutbox(Connection &fresh, Connection &damaged, const QString &accountAtOpen)
{
    // One row at a time in id order: a damaged page fails only the reads that
    // reach it, and the scan goes on past the ids it hides.
    constexpr int kSkipsPastDamage = 256;
    std::vector<PendingOperation> readable;
    // A file of an earlier version has no account column: its rows are read
    // as the upgrade would have left them, the account's signed in as the
    // file opens (of no account with nobody).
    bool accounts = true;
    try {
        accounts = !damaged
                        .query(QStringLiteral("SELECT name FROM pragma_table_info('pending_operations') "
                                              "WHERE name = 'account_id'"))
                        .empty();
    } catch (const std::exception &) {
    }
    qint64 after = 0; // ids count from 1
    int skips = 0;
    while (skips <= kSkipsPastDamage) {
        std::vector<Row> rows;
        try {
            if (accounts)
                rows = damaged.select(pendingOperationsDef(),
                                      Query(Filter::gt(QStringLiteral("id"), after), {asc(QStringLiteral("id"))}, 1));
            else
                rows = damaged.query(
                    QStringLiteral("SELECT id, created_at, entity, operation, row_id, payload_json, attempt_count, "
                                   "last_error, last_attempt_at, dead_lettered, NULL AS account_id "
                                   "FROM pending_operations WHERE id > ? ORDER BY id LIMIT 1"),
                    {SqlValue(after)});
        } catch (const std::exception &) {
            ++after;
            ++skips;
            continue;
        }
        if (rows.empty())
            break;
        std::optional<PendingOperation> op;
        qint64 id = after;
        try {
            op = PendingOperation::fromRow(rows.front());
            id = op->id;
        } catch (const std::exception &) {
            try {
                id = rows.front().integer(u"id"); // a row that cannot be read is passed over
            } catch (const std::exception &) {
            }
        }
        // A damaged index can answer a row at or before the last one (or one
        // without an id): stepped past as damage, so the scan always ends.
        if (id <= after) {
            ++after;
            ++skips;
            continue;
        }
        if (op && !accounts && !accountAtOpen.isEmpty())
            op->accountId = accountAtOpen;
        if (op)
            readable.push_back(std::move(*op));
        after = id;
        skips = 0;
    }
    fresh.transaction([&] {
        for (const PendingOperation &op : readable)
            fresh.insert(pendingOperationsDef(),
                         PendingOperationsCompanion::insert(op.entity, op.operation, op.rowId, op.id, op.createdAt,
                                                            op.payloadJson, op.attemptCount, op.lastError,
                                                            op.lastAttemptAt, op.deadLettered, op.accountId)
                             .toRecord());
    });
    return int(readable.size());
}

void AppDatabase::migrate(Connection &connection, const QString &accountAtOpen)
{
    const int stored = connection.userVersion();
    if (stored == kSchemaVersion)
        return;
    // One transaction: a failing step leaves the file as it was, and the next
    // start runs the steps again from the same version.
    connection.transaction([&] {
        if (stored == 0)
            onCreate(connection);
        else
            onUpgrade(connection, stored, kSchemaVersion, accountAtOpen);
        connection.setUserVersion(kSchemaVersion);
    });
}

void AppDatabase::onCreate(Connection &connection)
{
    for (const TableDef *table : allSchemaEntities())
        connection.execute(table->createStatement());
}

void AppDatabase::onUpgrade(Connection &connection, int from, [[maybe_unused]] int to, const QString &accountAtOpen)
{
    // A file of a later schema is left as it is.
    if (from > kSchemaVersion)
        return;
    if (from < 2) {
        connection.execute(pottyEntriesCacheDef().createStatement());
        connection.execute(sleepEntriesCacheDef().createStatement());
        connection.execute(nappyEntriesCacheDef().createStatement());
        connection.execute(milkEntriesCacheDef().createStatement());
    }
    if (from < 3)
        connection.execute(entityCacheDef().createStatement());
    if (from < 4)
        connection.execute(dailyLogsCacheDef().addColumnStatement(u"payload_json"));
    // From version 1 the bottle table was just created with the column.
    if (from >= 2 && from <= 4)
        connection.execute(milkEntriesCacheDef().addColumnStatement(u"milk_source"));
    // A nap's note, so that a save from the local copy does not drop it.
    if (from >= 2 && from <= 5)
        connection.execute(sleepEntriesCacheDef().addColumnStatement(u"notes"));
    // Whose each queued write is. Rows queued before are the account the
    // file was left signed in with, in practice the one that queued them.
    // With nobody signed in they stay without one: sent under whoever may
    // write them, and no account's refusal counts against them.
    if (from <= 6) {
        connection.execute(pendingOperationsDef().addColumnStatement(u"account_id"));
        if (!accountAtOpen.isEmpty()) {
            InsertRecord owner;
            owner.set(QStringLiteral("account_id"), accountAtOpen);
            connection.update(pendingOperationsDef(), owner, Filter::isNull(QStringLiteral("account_id")));
        }
    }
}

QCoro::Task<void> AppDatabase::close()
{
    auto task = db_->close();
    co_await task;
}

} // namespace zumbel
