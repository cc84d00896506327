/*
 * Maps the entity_cache table to its row and write structs through one shared column list, which
 * serves the definition, the reads and the inserts alike.
 */
#include "app/core/db/entity_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = EntityCacheData;
using Companion = EntityCacheCompanion;

const TableColumns<Data, Companion> &columns()
{
    // The key is the pair of entity_type and row_id: the same row_id may occur under several types
    // without clashing, and an upsert replaces a row only when both match. A write must therefore
    // set both.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("entity_cache"),
        {
            column(u"entity_type", &Data::entityType, &Companion::entityType),
            column(u"row_id", &Data::rowId, &Companion::rowId),
            column(u"payload_json", &Data::payloadJson, &Companion::payloadJson),
            column(u"scope_key", &Data::scopeKey, &Companion::scopeKey),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("entity_type"), QStringLiteral("row_id")});
    return table;
}

} // namespace

const TableDef &entityCacheDef()
{
    return columns().def();
}

EntityCacheData EntityCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

InsertRecord EntityCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
