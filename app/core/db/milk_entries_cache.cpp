#include "app/core/db/milk_entries_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &milkEntriesCacheDef()
{
    static const TableDef table(
        QStringLiteral("milk_entries_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("daily_log_id"), QStringLiteral("dailyLogId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("entry_time"), QStringLiteral("entryTime"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("milk_type"), QStringLiteral("milkType"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("milk_source"), QStringLiteral("milkSource"), ColumnType::Text, false, QStringLiteral("'unspecified'"), QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("amount_ml"), QStringLiteral("amountMl"), ColumnType::Integer, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("notes"), QStringLiteral("notes"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

MilkEntriesCacheData MilkEntriesCacheData::fromRow(const Row &row)
{
    MilkEntriesCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.dailyLogId = row.text(u"daily_log_id");
    out.entryTime = row.text(u"entry_time");
    out.milkType = row.text(u"milk_type");
    out.milkSource = row.text(u"milk_source");
    out.amountMl = [&] { const auto v = row.optInteger(u"amount_ml"); return v ? std::optional<int>(int(*v)) : std::nullopt; }();
    out.notes = row.optText(u"notes");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

MilkEntriesCacheCompanion MilkEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId, QString entryTime, QString milkType, Field<QString> milkSource, Field<std::optional<int>> amountMl, Field<std::optional<QString>> notes, Field<QDateTime> updatedAt)
{
    MilkEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.entryTime = std::move(entryTime);
    out.milkType = std::move(milkType);
    out.milkSource = std::move(milkSource);
    out.amountMl = std::move(amountMl);
    out.notes = std::move(notes);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord MilkEntriesCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(9);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("child_id"), childId);
    r.setIf(QStringLiteral("daily_log_id"), dailyLogId);
    r.setIf(QStringLiteral("entry_time"), entryTime);
    r.setIf(QStringLiteral("milk_type"), milkType);
    r.setIf(QStringLiteral("milk_source"), milkSource);
    r.setIf(QStringLiteral("amount_ml"), amountMl);
    r.setIf(QStringLiteral("notes"), notes);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
