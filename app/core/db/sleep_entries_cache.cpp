/*
 * Connects the sleep_entries_cache table to a data struct for reading and a companion for writing.
 * columns() holds the one list of columns that the definition, fromRow and toRecord work from, so
 * a member added to both structs must also be added there to reach the database. insert prepares a
 * companion, which toRecord then turns into a record.
 */
#include "app/core/db/sleep_entries_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = SleepEntriesCacheData;
using Companion = SleepEntriesCacheCompanion;

const TableColumns<Data, Companion> &columns()
{
    // Lives until the program ends, as the reference from sleepEntriesCacheDef requires.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("sleep_entries_cache"),
        {
            column(u"id", &Data::id, &Companion::id),
            column(u"child_id", &Data::childId, &Companion::childId),
            column(u"daily_log_id", &Data::dailyLogId, &Companion::dailyLogId),
            column(u"sleep_start", &Data::sleepStart, &Companion::sleepStart),
            column(u"sleep_end", &Data::sleepEnd, &Companion::sleepEnd),
            column(u"notes", &Data::notes, &Companion::notes),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    return table;
}

} // namespace

const TableDef &sleepEntriesCacheDef()
{
    return columns().def();
}

SleepEntriesCacheData SleepEntriesCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

// Takes no notes: that field stays absent in the result until the caller sets it on the returned
// companion.
SleepEntriesCacheCompanion SleepEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId,
                                                              QString sleepStart,
                                                              Field<std::optional<QString>> sleepEnd,
                                                              Field<QDateTime> updatedAt)
{
    SleepEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.sleepStart = std::move(sleepStart);
    // Absent when the caller gives no end, so an entry can be written with its start alone.
    out.sleepEnd = std::move(sleepEnd);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord SleepEntriesCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
