/*
 * Binds the nappy_entries_cache table to its two C++ forms, the data struct for rows read and the
 * companion for rows written. One column list in columns() serves the table definition, fromRow
 * and toRecord, so a column changed there changes for reading and writing together. A write is
 * built by insert and turned into a record by toRecord; a stored row comes back through fromRow.
 */
#include "app/core/db/nappy_entries_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = NappyEntriesCacheData;
using Companion = NappyEntriesCacheCompanion;

const TableColumns<Data, Companion> &columns()
{
    // Built on the first call and kept until the program ends, because nappyEntriesCacheDef hands
    // out a reference that must outlive the call.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("nappy_entries_cache"),
        {
            column(u"id", &Data::id, &Companion::id),
            column(u"child_id", &Data::childId, &Companion::childId),
            column(u"daily_log_id", &Data::dailyLogId, &Companion::dailyLogId),
            column(u"entry_time", &Data::entryTime, &Companion::entryTime),
            column(u"nappy_type", &Data::nappyType, &Companion::nappyType),
            column(u"notes", &Data::notes, &Companion::notes),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    return table;
}

} // namespace

const TableDef &nappyEntriesCacheDef()
{
    return columns().def();
}

NappyEntriesCacheData NappyEntriesCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

NappyEntriesCacheCompanion NappyEntriesCacheCompanion::insert(QString id, QString childId, QString dailyLogId,
                                                              QString entryTime, QString nappyType,
                                                              Field<std::optional<QString>> notes,
                                                              Field<QDateTime> updatedAt)
{
    NappyEntriesCacheCompanion out;
    out.id = std::move(id);
    out.childId = std::move(childId);
    out.dailyLogId = std::move(dailyLogId);
    out.entryTime = std::move(entryTime);
    out.nappyType = std::move(nappyType);
    // An absent notes differs from one set to std::nullopt: the first gives no value at all, the
    // second explicitly gives none.
    out.notes = std::move(notes);
    out.updatedAt = std::move(updatedAt);
    return out;
}

InsertRecord NappyEntriesCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
