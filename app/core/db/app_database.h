// The application's local SQLite database: one file in the documents
// directory, eight tables, schema version 7, and the steps that bring an
// older file up to it. The file opens with the first statement.
#pragma once

#include "app/core/db/daily_logs_cache.h"
#include "app/core/db/entity_cache.h"
#include "app/core/db/incidents_cache.h"
#include "app/core/db/milk_entries_cache.h"
#include "app/core/db/nappy_entries_cache.h"
#include "app/core/db/pending_operations.h"
#include "app/core/db/potty_entries_cache.h"
#include "app/core/db/sleep_entries_cache.h"
#include "platform/sqlite/database.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace zumbel {

class AppDatabase {
public:
    static constexpr int kSchemaVersion = 7;
    static QString fileName() { return QStringLiteral("zumbel_staff.sqlite"); }
    // The documents directory joined with the file name; throws DatabaseError
    // when no documents directory is known.
    static QString filePath(const QString &documentsDirectory);

    // Starts the database worker at once; nothing touches the file yet.
    // accountAtOpen: who is signed in as the file opens; the writes a file of
    // an earlier version queued (which name no account) become its own.
    explicit AppDatabase(QString documentsDirectory, QString accountAtOpen = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    int schemaVersion() const { return kSchemaVersion; }

    // The eight tables in creation order.
    static const std::vector<const platform::sqlite::TableDef *> &allSchemaEntities();

    // Runs on the worker when the file opens: reads the stored version and,
    // unless it is current, runs creation (0) or the upgrade steps and writes
    // the version, all in one transaction.
    static void migrate(platform::sqlite::Connection &connection, const QString &accountAtOpen = {});
    // Carries the outbox rows that can still be read from a damaged file
    // into the fresh one that took its place; answers how many. Those of a
    // file of an earlier version become accountAtOpen's, as its upgrade does.
    static int carryOverOutbox(platform::sqlite::Connection &fresh, platform::sqlite::Connection &damaged,
                               const QString &accountAtOpen = {});
    static void onCreate(platform::sqlite::Connection &connection);
    static void onUpgrade(platform::sqlite::Connection &connection, int from, int to,
                          const QString &accountAtOpen = {});

    DailyLogsCacheTable &dailyLogsCache() { return dailyLogsCache_; }
    PottyEntriesCacheTable &pottyEntriesCache() { return pottyEntriesCache_; }
    SleepEntriesCacheTable &sleepEntriesCache() { return sleepEntriesCache_; }
    NappyEntriesCacheTable &nappyEntriesCache() { return nappyEntriesCache_; }
    MilkEntriesCacheTable &milkEntriesCache() { return milkEntriesCache_; }
    IncidentsCacheTable &incidentsCache() { return incidentsCache_; }
    EntityCacheTable &entityCache() { return entityCache_; }
    PendingOperationsTable &pendingOperations() { return pendingOperations_; }

    platform::sqlite::Database &database() { return *db_; }

    // Closes the file after the statements already issued; later ones fail.
    QCoro::Task<void> close();
    // Its owner is gone: see platform::sqlite::Database::shutDown.
    void shutDown() { db_->shutDown(); }

private:
    std::unique_ptr<platform::sqlite::Database> db_;
    DailyLogsCacheTable dailyLogsCache_;
    PottyEntriesCacheTable pottyEntriesCache_;
    SleepEntriesCacheTable sleepEntriesCache_;
    NappyEntriesCacheTable nappyEntriesCache_;
    MilkEntriesCacheTable milkEntriesCache_;
    IncidentsCacheTable incidentsCache_;
    EntityCacheTable entityCache_;
    PendingOperationsTable pendingOperations_;
};

} // namespace zumbel
