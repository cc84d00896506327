/*
 * Maps the daily_logs_cache table to its two C++ structs. A single column list, built once, ties
 * each column to a member of the row struct and of the write struct; the table definition, reading
 * a row and building an insert all go through it, so the three cannot disagree on names.
 */
#include "app/core/db/daily_logs_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = DailyLogsCacheData;
using Companion = DailyLogsCacheCompanion;

// Built on the first call and kept to the end of the run, so the references handed out stay valid.
const TableColumns<Data, Companion> &columns()
{
    // A new column needs a member in both structs and an entry here; without the entry it is
    // neither read nor written. The key is id alone, so two rows with the same child_id and
    // log_date but different ids do not conflict on it.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("daily_logs_cache"),
        {
            column(u"id", &Data::id, &Companion::id),
            column(u"child_id", &Data::childId, &Companion::childId),
            column(u"school_id", &Data::schoolId, &Companion::schoolId),
            column(u"class_id", &Data::classId, &Companion::classId),
            column(u"log_date", &Data::logDate, &Companion::logDate),
            column(u"is_present", &Data::isPresent, &Companion::isPresent),
            column(u"absence_reason", &Data::absenceReason, &Companion::absenceReason),
            column(u"arrival_time", &Data::arrivalTime, &Companion::arrivalTime),
            column(u"arrival_mood", &Data::arrivalMood, &Companion::arrivalMood),
            column(u"departure_time", &Data::departureTime, &Companion::departureTime),
            column(u"notes", &Data::notes, &Companion::notes),
            column(u"meals_json", &Data::mealsJson, &Companion::mealsJson),
            column(u"payload_json", &Data::payloadJson, &Companion::payloadJson),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    return table;
}

} // namespace

const TableDef &dailyLogsCacheDef()
{
    return columns().def();
}

DailyLogsCacheData DailyLogsCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

InsertRecord DailyLogsCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
