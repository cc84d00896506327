#include "app/core/db/nappy_entries_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &nappyEntriesCacheDef()
{
    static const TableDef table(
        QStringLiteral("nappy_entries_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("daily_log_id"), QStringLiteral("dailyLogId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("entry_time"), QStringLiteral("entryTime"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("nappy_type"), QStringLiteral("nappyType"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("notes"), QStringLiteral("notes"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

NappyEntriesCacheData NappyEntriesCacheData::fromRow(const Row &row)
{
    NappyEntriesCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.dailyLogId = row.text(u"daily_log_id");
    out.entryTime = row.text(u"entry_time");
    out.nappyType = row.text(u"nappy_type");
    out.notes = row.optText(u"notes");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

NappyEntriesCacheCompanion NappyEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId, QString entryTime, QString nappyType, Field<std::optional<QString>> notes, Field<QDateTime> updatedAt)
{
    NappyEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.entryTime = std::move(entryTime);
    out.nappyType = std::move(nappyType);
    out.notes = std::move(notes);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord NappyEntriesCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(7);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("child_id"), childId);
    r.setIf(QStringLiteral("daily_log_id"), dailyLogId);
    r.setIf(QStringLiteral("entry_time"), entryTime);
    r.setIf(QStringLiteral("nappy_type"), nappyType);
    r.setIf(QStringLiteral("notes"), notes);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
