#include "app/core/db/entity_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &entityCacheDef()
{
    static const TableDef table(
        QStringLiteral("entity_cache"),
        {
            ColumnDef{QStringLiteral("entity_type"), QStringLiteral("entityType"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("row_id"), QStringLiteral("rowId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("payload_json"), QStringLiteral("payloadJson"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("scope_key"), QStringLiteral("scopeKey"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("entity_type"), QStringLiteral("row_id")});
    return table;
}

EntityCacheData EntityCacheData::fromRow(const Row &row)
{
    EntityCacheData out;
    out.entityType = row.text(u"entity_type");
    out.rowId = row.text(u"row_id");
    out.payloadJson = row.text(u"payload_json");
    out.scopeKey = row.optText(u"scope_key");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

InsertRecord EntityCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(5);
    r.setIf(QStringLiteral("entity_type"), entityType);
    r.setIf(QStringLiteral("row_id"), rowId);
    r.setIf(QStringLiteral("payload_json"), payloadJson);
    r.setIf(QStringLiteral("scope_key"), scopeKey);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
