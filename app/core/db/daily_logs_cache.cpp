#include "app/core/db/daily_logs_cache.h"

namespace zumbel {

using namespace platform::sqlite;

const TableDef &dailyLogsCacheDef()
{
    static const TableDef table(
        QStringLiteral("daily_logs_cache"),
        {
            ColumnDef{QStringLiteral("id"), QStringLiteral("id"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("child_id"), QStringLiteral("childId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("school_id"), QStringLiteral("schoolId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("class_id"), QStringLiteral("classId"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("log_date"), QStringLiteral("logDate"), ColumnType::Text, false, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("is_present"), QStringLiteral("isPresent"), ColumnType::Bool, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("absence_reason"), QStringLiteral("absenceReason"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("arrival_time"), QStringLiteral("arrivalTime"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("arrival_mood"), QStringLiteral("arrivalMood"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("departure_time"), QStringLiteral("departureTime"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("notes"), QStringLiteral("notes"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("meals_json"), QStringLiteral("mealsJson"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("payload_json"), QStringLiteral("payloadJson"), ColumnType::Text, true, std::nullopt, QString(), ClientDefault::None, false},
            ColumnDef{QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnType::DateTime, false, std::nullopt, QString(), ClientDefault::Now, false},
        },
        {QStringLiteral("id")});
    return table;
}

DailyLogsCacheData DailyLogsCacheData::fromRow(const Row &row)
{
    DailyLogsCacheData out;
    out.id = row.text(u"id");
    out.childId = row.text(u"child_id");
    out.schoolId = row.text(u"school_id");
    out.classId = row.text(u"class_id");
    out.logDate = row.text(u"log_date");
    out.isPresent = row.optBoolean(u"is_present");
    out.absenceReason = row.optText(u"absence_reason");
    out.arrivalTime = row.optText(u"arrival_time");
    out.arrivalMood = row.optText(u"arrival_mood");
    out.departureTime = row.optText(u"departure_time");
    out.notes = row.optText(u"notes");
    out.mealsJson = row.optText(u"meals_json");
    out.payloadJson = row.optText(u"payload_json");
    out.updatedAt = row.dateTime(u"updated_at");
    return out;
}

InsertRecord DailyLogsCacheCompanion::toRecord() const
{
    InsertRecord r;
    r.reserve(14);
    r.setIf(QStringLiteral("id"), id);
    r.setIf(QStringLiteral("child_id"), childId);
    r.setIf(QStringLiteral("school_id"), schoolId);
    r.setIf(QStringLiteral("class_id"), classId);
    r.setIf(QStringLiteral("log_date"), logDate);
    r.setIf(QStringLiteral("is_present"), isPresent);
    r.setIf(QStringLiteral("absence_reason"), absenceReason);
    r.setIf(QStringLiteral("arrival_time"), arrivalTime);
    r.setIf(QStringLiteral("arrival_mood"), arrivalMood);
    r.setIf(QStringLiteral("departure_time"), departureTime);
    r.setIf(QStringLiteral("notes"), notes);
    r.setIf(QStringLiteral("meals_json"), mealsJson);
    r.setIf(QStringLiteral("payload_json"), payloadJson);
    r.setIf(QStringLiteral("updated_at"), updatedAt);
    return r;
}

} // namespace zumbel
