#include "app/core/db/sleep_entries_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &sleepEntriesCacheDef()
{
    static const TableDef table(
        QStringLiteral("sleep_entries_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("daily_log_id"), QStringLiteral("dailyLogId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("sleep_start"), QStringLiteral("sleepStart"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("sleep_end"), QStringLiteral("sleepEnd"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

SleepEntriesCacheData SleepEntriesCacheData::fromRow(const Row &row)
{
    SleepEntriesCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.dailyLogId = row.text(u"daily_log_id");
    out.sleepStart = row.text(u"sleep_start");
    out.sleepEnd = row.optText(u"sleep_end");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

SleepEntriesCacheCompanion SleepEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId, QString sleepStart, Field<std::optional<QString>> sleepEnd, Field<QDateTime> updatedAt)
{
    SleepEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.sleepStart = std::move(sleepStart);
    out.sleepEnd = std::move(sleepEnd);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord SleepEntriesCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(6);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("child_id"), childId);
    r.setIf(QStringLiteral("daily_log_id"), dailyLogId);
    r.setIf(QStringLiteral("sleep_start"), sleepStart);
    r.setIf(QStringLiteral("sleep_end"), sleepEnd);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
