// Table `incidents_cache`: Incidents reported on this device.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

// One stored incident as read back. The optional members are the columns that may hold NULL; the
// others are expected to have a value in every row.
struct IncidentsCacheData {
    QString id;
    QString childId;
    QString schoolId;
    std::optional<QString> classId;
    QString severity;
    // Kept as text, unlike updatedAt, so this struct does not check or convert its format.
    QString occurredAt;
    QString description;
    std::optional<QString> bodyLocation;
    QString actionTaken;
    // Agrees with the column's SQL default of 0.
    bool firstAidGiven = false;
    std::optional<QString> witnessedBy;
    QString reportedBy;
    std::optional<QString> parentNotifiedAt;
    QDateTime updatedAt;

    static IncidentsCacheData fromRow(const platform::sqlite::Row &row);
    // Compares every member, updatedAt included, so two reads of an incident differ once it was
    // written again with a new time, even if nothing else changed.
    bool operator==(const IncidentsCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct IncidentsCacheCompanion {
    IncidentsCacheCompanion() = default;

    platform::sqlite::Field<QString> id;
    platform::sqlite::Field<QString> childId;
    platform::sqlite::Field<QString> schoolId;
    // Two levels of empty: an absent field leaves the column out of the write, while a field set
    // to an empty optional writes NULL. To clear a stored class, set it to the empty optional.
    platform::sqlite::Field<std::optional<QString>> classId;
    platform::sqlite::Field<QString> severity;
    platform::sqlite::Field<QString> occurredAt;
    platform::sqlite::Field<QString> description;
    platform::sqlite::Field<std::optional<QString>> bodyLocation;
    platform::sqlite::Field<QString> actionTaken;
    // Left absent, a new row gets the column's default, 0.
    platform::sqlite::Field<bool> firstAidGiven;
    platform::sqlite::Field<std::optional<QString>> witnessedBy;
    platform::sqlite::Field<QString> reportedBy;
    platform::sqlite::Field<std::optional<QString>> parentNotifiedAt;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const IncidentsCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &incidentsCacheDef();
using IncidentsCacheTable = platform::sqlite::Table<IncidentsCacheData, IncidentsCacheCompanion>;

} // namespace zumbel
