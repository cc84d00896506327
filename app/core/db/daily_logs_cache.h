// Table `daily_logs_cache`: One daily log per child and date, as last written on this device.
#pragma once

#include "platform/sqlite/field.h"
#include "platform/sqlite/table.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zumbel {

struct DailyLogsCacheData {
    QString id;
    QString childId;
    QString schoolId;
    QString classId;
    QString logDate;
    std::optional<bool> isPresent;
    std::optional<QString> absenceReason;
    std::optional<QString> arrivalTime;
    std::optional<QString> arrivalMood;
    std::optional<QString> departureTime;
    std::optional<QString> notes;
    std::optional<QString> mealsJson;
    std::optional<QString> payloadJson;
    QDateTime updatedAt;

    static DailyLogsCacheData fromRow(const platform::sqlite::Row &row);
    bool operator==(const DailyLogsCacheData &) const = default;
};

// Every field absent unless set: an absent field leaves its column out.
// Not an aggregate on purpose (GCC 12 double-destroys aggregate temporaries
// made inside a co_await expression).
struct DailyLogsCacheCompanion {
    DailyLogsCacheCompanion() = default;

    platform::sqlite::Field<QString> id;
    platform::sqlite::Field<QString> childId;
    platform::sqlite::Field<QString> schoolId;
    platform::sqlite::Field<QString> classId;
    platform::sqlite::Field<QString> logDate;
    platform::sqlite::Field<std::optional<bool>> isPresent;
    platform::sqlite::Field<std::optional<QString>> absenceReason;
    platform::sqlite::Field<std::optional<QString>> arrivalTime;
    platform::sqlite::Field<std::optional<QString>> arrivalMood;
    platform::sqlite::Field<std::optional<QString>> departureTime;
    platform::sqlite::Field<std::optional<QString>> notes;
    platform::sqlite::Field<std::optional<QString>> mealsJson;
    platform::sqlite::Field<std::optional<QString>> payloadJson;
    platform::sqlite::Field<QDateTime> updatedAt;

    platform::sqlite::InsertRecord toRecord() const;
    bool operator==(const DailyLogsCacheCompanion &) const = default;
};

const platform::sqlite::TableDef &dailyLogsCacheDef();
using DailyLogsCacheTable = platform::sqlite::Table<DailyLogsCacheData, DailyLogsCacheCompanion>;

} // namespace zumbel
