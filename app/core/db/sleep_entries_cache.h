// Table `sleep_entries_cache`: Nap entries written on this device.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct SleepEntriesCacheData {
    QString id;
    QString childId;
    QString dailyLogId;
    QString sleepStart;
    std::optional<QString> sleepEnd;
    std::optional<QString> notes;
    QDateTime updatedAt;

    static SleepEntriesCacheData fromRow(const platform::sqlite::Row &row);
    bool operator==(const SleepEntriesCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct SleepEntriesCacheCompanion {
    SleepEntriesCacheCompanion() = default;
    // The required fields; the others stay absent unless given.
    static SleepEntriesCacheCompanion insert(QString id, QString childId, QString dailyLogId, QString sleepStart,
                                             platform::sqlite::Field<std::optional<QString>> sleepEnd = {},
                                             platform::sqlite::Field<QDateTime> updatedAt = {});

    platform::sqlite::Field<QString> id;
    platform::sqlite::Field<QString> childId;
    platform::sqlite::Field<QString> dailyLogId;
    platform::sqlite::Field<QString> sleepStart;
    platform::sqlite::Field<std::optional<QString>> sleepEnd;
    platform::sqlite::Field<std::optional<QString>> notes;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const SleepEntriesCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &sleepEntriesCacheDef();
using SleepEntriesCacheTable = platform::sqlite::Table<SleepEntriesCacheData, SleepEntriesCacheCompanion>;

} // namespace zumbel
