// Table `nappy_entries_cache`: Nappy changes written on this device.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct NappyEntriesCacheData {
    QString id;
    QString childId;
    QString dailyLogId;
    QString entryTime;
    QString nappyType;
    std::optional<QString> notes;
    QDateTime updatedAt;

    static NappyEntriesCacheData fromRow(const platform::sqlite::Row &row);
    bool operator==(const NappyEntriesCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct NappyEntriesCacheCompanion {
    NappyEntriesCacheCompanion() = default;
    // The required fields; the others stay absent unless given.
    static NappyEntriesCacheCompanion insert(QString id, QString childId, QString dailyLogId, QString entryTime,
                                             QString nappyType,
                                             platform::sqlite::Field<std::optional<QString>> notes = {},
                                             platform::sqlite::Field<QDateTime> updatedAt = {});

    platform::sqlite::Field<QString> id;
    platform::sqlite::Field<QString> childId;
    platform::sqlite::Field<QString> dailyLogId;
    platform::sqlite::Field<QString> entryTime;
    platform::sqlite::Field<QString> nappyType;
    platform::sqlite::Field<std::optional<QString>> notes;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const NappyEntriesCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &nappyEntriesCacheDef();
using NappyEntriesCacheTable = platform::sqlite::Table<NappyEntriesCacheData, NappyEntriesCacheCompanion>;

} // namespace zumbel
