// Table `milk_entries_cache`: Bottle feeds written on this device.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct MilkEntriesCacheData {
    QString id;
    QString childId;
    QString dailyLogId;
    QString entryTime;
    QString milkType;
    QString milkSource;
    std::optional<int> amountMl;
    std::optional<QString> notes;
    QDateTime updatedAt;

    static MilkEntriesCacheData fromRow(const platform::sqlite::Row &row);
    bool operator==(const MilkEntriesCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct MilkEntriesCacheCompanion {
    MilkEntriesCacheCompanion() = default;
    // The required fields; the others stay absent unless given.
    static MilkEntriesCacheCompanion insert(QString id, QString childId, QString dailyLogId, QString entryTime,
                                            QString milkType, platform::sqlite::Field<QString> milkSource = {},
                                            platform::sqlite::Field<std::optional<int>> amountMl = {},
                                            platform::sqlite::Field<std::optional<QString>> notes = {},
                                            platform::sqlite::Field<QDateTime> updatedAt = {});

    platform::sqlite::Field<QString> id;
    platform::sqlite::Field<QString> childId;
    platform::sqlite::Field<QString> dailyLogId;
    platform::sqlite::Field<QString> entryTime;
    platform::sqlite::Field<QString> milkType;
    platform::sqlite::Field<QString> milkSource;
    platform::sqlite::Field<std::optional<int>> amountMl;
    platform::sqlite::Field<std::optional<QString>> notes;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const MilkEntriesCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &milkEntriesCacheDef();
using MilkEntriesCacheTable = platform::sqlite::Table<MilkEntriesCacheData, MilkEntriesCacheCompanion>;

} // namespace zumbel
