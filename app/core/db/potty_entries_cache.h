// Table `potty_entries_cache`: Potty entries; read beside the other entry tables, never written.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

// One row as read. With no companion type, the table alias below takes ReadOnly in its place.
struct PottyEntriesCacheData {
    QString id;
    QString childId;
    QString dailyLogId;
    // Held as text, unlike updatedAt, so equality compares the exact string.
    QString entryTime;
    QString pottyType;
    std::optional<QString> notes;
    QDateTime updatedAt;

    static PottyEntriesCacheData fromRow(const platform::sqlite::Row &row);
    // Includes updatedAt: the same entry with a newer stamp compares unequal.
    bool operator==(const PottyEntriesCacheData &) const = default;
};

const platform::sqlite::TableDef &pottyEntriesCacheDef();
using PottyEntriesCacheTable = platform::sqlite::Table<PottyEntriesCacheData, platform::sqlite::ReadOnly>;

} // namespace zumbel
