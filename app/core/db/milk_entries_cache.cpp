/*
 * Maps the milk_entries_cache table to its row and write structs through one shared column list,
 * and offers a factory that makes a write struct from the values a new feed must have. What the
 * factory is not given stays absent and is left to the column defaults when the record is built or
 * inserted.
 */
#include "app/core/db/milk_entries_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = MilkEntriesCacheData;
using Companion = MilkEntriesCacheCompanion;

const TableColumns<Data, Companion> &columns()
{
    // The default of milk_source is an SQL expression, hence the single quotes inside the string;
    // without them SQL would not read the word as a text literal.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("milk_entries_cache"),
        {
            column(u"id", &Data::id, &Companion::id),
            column(u"child_id", &Data::childId, &Companion::childId),
            column(u"daily_log_id", &Data::dailyLogId, &Companion::dailyLogId),
            column(u"entry_time", &Data::entryTime, &Companion::entryTime),
            column(u"milk_type", &Data::milkType, &Companion::milkType),
            column(u"milk_source", &Data::milkSource, &Companion::milkSource,
                   {.sqlDefault = QStringLiteral("'unspecified'")}),
            column(u"amount_ml", &Data::amountMl, &Companion::amountMl),
            column(u"notes", &Data::notes, &Companion::notes),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    return table;
}

} // namespace

const TableDef &milkEntriesCacheDef()
{
    return columns().def();
}

MilkEntriesCacheData MilkEntriesCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

// The five leading parameters are plain strings, so the compiler insists on them but cannot tell
// them apart: swapping childId and dailyLogId would still compile.
MilkEntriesCacheCompanion
MilkEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId, QString entryTime, QString milkType,
                                  Field<QString> milkSource, Field<std::optional<int>> amountMl,
                                  Field<std::optional<QString>> notes, Field<QDateTime> updatedAt)
{
    MilkEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.entryTime = std::move(entryTime);
    out.milkType = std::move(milkType);
    // This and the fields below may arrive absent, and assigning them keeps them so. A call with
    // just the five strings thus leaves out milk_source, and a new row gets 'unspecified'.
    out.milkSource = std::move(milkSource);
    out.amountMl = std::move(amountMl);
    out.notes = std::move(notes);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord MilkEntriesCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
