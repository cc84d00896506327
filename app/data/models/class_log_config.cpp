/*
 * Converts a class's log settings between a JSON row and a value object. fromMap and defaults each
 * fill a Fields struct, copyWith alters a copy of it, and toMap turns it back into columns.
 */
#include "app/data/models/class_log_config.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

ClassLogConfig::ClassLogConfig(Fields fields) : f_(std::move(fields)) { }

ClassLogConfig ClassLogConfig::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("class_daily_log_config"));
    // The fallback applies when the reader gives none, and it overwrites the default in Fields.
    // The defaults therefore stand in two places, here and in the struct, and must be changed
    // together. For example, a null track_meals gives true and a null track_sleep gives false.
    const auto flag = [&r](const char *key, bool fallback) {
        return r.optBoolean(QLatin1String(key)).value_or(fallback);
    };
    Fields f;
    f.id = r.optString(QStringLiteral("id"));
    f.classId = r.string(QStringLiteral("class_id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    f.trackMood = flag("track_mood", true);
    f.trackMeals = flag("track_meals", true);
    f.trackSleep = flag("track_sleep", false);
    f.trackPotty = flag("track_potty", false);
    f.trackNappy = flag("track_nappy", false);
    f.trackActivities = flag("track_activities", false);
    f.trackSunscreen = flag("track_sunscreen", false);
    f.trackMilk = flag("track_milk", false);
    return ClassLogConfig(std::move(f));
}

ClassLogConfig ClassLogConfig::defaults(const QString &schoolId)
{
    // Members not named in the initializer keep the defaults declared in Fields.
    return ClassLogConfig(Fields{.schoolId = schoolId});
}

QJsonObject ClassLogConfig::toMap() const
{
    return QJsonObject{
        {QStringLiteral("class_id"), f_.classId},
        {QStringLiteral("school_id"), f_.schoolId},
        {QStringLiteral("track_mood"), f_.trackMood},
        {QStringLiteral("track_meals"), f_.trackMeals},
        {QStringLiteral("track_sleep"), f_.trackSleep},
        {QStringLiteral("track_potty"), f_.trackPotty},
        {QStringLiteral("track_nappy"), f_.trackNappy},
        {QStringLiteral("track_activities"), f_.trackActivities},
        {QStringLiteral("track_sunscreen"), f_.trackSunscreen},
        {QStringLiteral("track_milk"), f_.trackMilk},
    };
}

ClassLogConfig ClassLogConfig::copyWith(const Changes &c) const
{
    // Starts from a full copy, so each value_or falls back to the present setting. An optional
    // bool keeps "switch off" apart from "leave alone": false replaces true, none does not.
    Fields f = f_;
    f.trackMeals = c.trackMeals.value_or(f.trackMeals);
    f.trackMilk = c.trackMilk.value_or(f.trackMilk);
    f.trackMood = c.trackMood.value_or(f.trackMood);
    f.trackNappy = c.trackNappy.value_or(f.trackNappy);
    f.trackPotty = c.trackPotty.value_or(f.trackPotty);
    f.trackSleep = c.trackSleep.value_or(f.trackSleep);
    f.trackSunscreen = c.trackSunscreen.value_or(f.trackSunscreen);
    return ClassLogConfig(std::move(f));
}

} // namespace zumbel
