/*
 * Maps rows of potty_entries_cache to their data struct, for reading alone: the columns are bound
 * to data members with no companion beside them. pottyEntriesCacheDef and fromRow use the same
 * list, so the definition and the reader agree on the names.
 */
#include "app/core/db/potty_entries_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = PottyEntriesCacheData;

const TableColumns<Data> &columns()
{
    // Static because pottyEntriesCacheDef returns a reference that outlives the call.
    static const TableColumns<Data> table(
        QStringLiteral("potty_entries_cache"),
        {
            column(u"id", &Data::id),
            column(u"child_id", &Data::childId),
            column(u"daily_log_id", &Data::dailyLogId),
            column(u"entry_time", &Data::entryTime),
            column(u"potty_type", &Data::pottyType),
            column(u"notes", &Data::notes),
            column(u"updated_at", &Data::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    return table;
}

} // namespace

const TableDef &pottyEntriesCacheDef()
{
    return columns().def();
}

PottyEntriesCacheData PottyEntriesCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

} // namespace zumbel
