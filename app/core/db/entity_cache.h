// Table `entity_cache`: JSON documents read from the backend, kept for offline reads.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct EntityCacheData {
    QString entityType;
    QString rowId;
    QString payloadJson;
    std::optional<QString> scopeKey;
    QDateTime updatedAt;

    static EntityCacheData fromRow(const platform::sqlite::Row &row);
    bool operator==(const EntityCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct EntityCacheCompanion {
    EntityCacheCompanion() = default;

    platform::sqlite::Field<QString> entityType;
    platform::sqlite::Field<QString> rowId;
    platform::sqlite::Field<QString> payloadJson;
    platform::sqlite::Field<std::optional<QString>> scopeKey;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const EntityCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &entityCacheDef();
using EntityCacheTable = platform::sqlite::Table<EntityCacheData, EntityCacheCompanion>;

} // namespace zumbel
