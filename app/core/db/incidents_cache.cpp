/*
 * Maps the incidents_cache table to its row and write structs. The column list is built on first
 * use and then shared: the definition, row reading and insert building all take names, members and
 * defaults from it, so a change to a column is made there and in both structs.
 */
#include "app/core/db/incidents_cache.h"

#include "platform/sqlite/table_columns.h"

namespace zumbel {

using namespace platform::sqlite;

namespace {

using Data = IncidentsCacheData;
using Companion = IncidentsCacheCompanion;

const TableColumns<Data, Companion> &columns()
{
    // Two kinds of default meet here. first_aid_given has an SQL default, so the database fills in
    // 0 when an insert leaves the column out; updated_at has a client default, which belongs to
    // the code building the record and not to the table's SQL.
    static const TableColumns<Data, Companion> table(
        QStringLiteral("incidents_cache"),
        {
            column(u"id", &Data::id, &Companion::id),
            column(u"child_id", &Data::childId, &Companion::childId),
            column(u"school_id", &Data::schoolId, &Companion::schoolId),
            column(u"class_id", &Data::classId, &Companion::classId),
            column(u"severity", &Data::severity, &Companion::severity),
            column(u"occurred_at", &Data::occurredAt, &Companion::occurredAt),
            column(u"description", &Data::description, &Companion::description),
            column(u"body_location", &Data::bodyLocation, &Companion::bodyLocation),
            column(u"action_taken", &Data::actionTaken, &Companion::actionTaken),
            column(u"first_aid_given", &Data::firstAidGiven, &Companion::firstAidGiven,
                   {.sqlDefault = QStringLiteral("0")}),
            column(u"witnessed_by", &Data::witnessedBy, &Companion::witnessedBy),
            column(u"reported_by", &Data::reportedBy, &Companion::reportedBy),
            column(u"parent_notified_at", &Data::parentNotifiedAt, &Companion::parentNotifiedAt),
            column(u"updated_at", &Data::updatedAt, &Companion::updatedAt, {.clientDefault = ClientDefault::Now}),
        },
        {QStringLiteral("id")});
    // The same object on each call, so callers may keep a reference to it or to its definition.
    return table;
}

} // namespace

const TableDef &incidentsCacheDef()
{
    return columns().def();
}

IncidentsCacheData IncidentsCacheData::fromRow(const Row &row)
{
    return columns().read(row);
}

// Goes over the same list as fromRow, so a member that is missing from the list would be dropped
// from the insert without a compile error.
InsertRecord IncidentsCacheCompanion::toRecord() const
{
    return columns().record(*this);
}

} // namespace zumbel
