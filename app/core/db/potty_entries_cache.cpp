#include "app/core/db/potty_entries_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &pottyEntriesCacheDef()
{
    static const TableDef table(
        QStringLiteral("potty_entries_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("daily_log_id"), QStringLiteral("dailyLogId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("entry_time"), QStringLiteral("entryTime"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("potty_type"), QStringLiteral("pottyType"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("notes"), QStringLiteral("notes"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

PottyEntriesCacheData PottyEntriesCacheData::fromRow(const Row &row)
{
    PottyEntriesCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.dailyLogId = row.text(u"daily_log_id");
    out.entryTime = row.text(u"entry_time");
    out.pottyType = row.text(u"potty_type");
    out.notes = row.optText(u"notes");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

} // namespace zumbel
