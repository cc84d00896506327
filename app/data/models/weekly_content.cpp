/*
 * Converts a week plan from its stored row and back into the JSON object for an upsert. Both
 * directions spell out their keys, so a new or renamed column has to be changed in both. Missing
 * texts travel as empty optionals and go out as JSON null, while missing lists become empty lists
 * and go out as [].
 */
#include "app/data/models/weekly_content.h"

#include "app/data/models/record_reading.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"

#include <QJsonArray>

namespace zumbel {

using platform::core::JsonReader;

WeeklyContent::WeeklyContent(Fields fields) : f_(std::move(fields)) { }

WeeklyContent WeeklyContent::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("weekly_content"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.classId = r.string(QStringLiteral("class_id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    // A full instant is accepted too, but just its date is kept, and toUpsertMap writes that date
    // back.
    f.weekStart = record_reading::calendarDate(r, QStringLiteral("week_start"));
    f.theme = r.optString(QStringLiteral("theme"));
    f.themeDescription = r.optString(QStringLiteral("theme_description"));
    f.songs = record_reading::textListOrEmpty(r, QStringLiteral("songs"));
    f.books = record_reading::textListOrEmpty(r, QStringLiteral("books"));
    f.activities = record_reading::textListOrEmpty(r, QStringLiteral("activities"));
    f.learningGoals = record_reading::textListOrEmpty(r, QStringLiteral("learning_goals"));
    f.notes = r.optString(QStringLiteral("notes"));
    // Required, unlike the optional texts around it.
    f.createdBy = r.string(QStringLiteral("created_by"));
    f.childOfTheWeekId = r.optString(QStringLiteral("child_of_the_week_id"));
    return WeeklyContent(std::move(f));
}

QJsonObject WeeklyContent::toUpsertMap() const
{
    // A key is present even when its value is null, so a cleared theme or note is sent as a change
    // instead of being left out.
    return QJsonObject{
        {QStringLiteral("class_id"), f_.classId},
        {QStringLiteral("school_id"), f_.schoolId},
        {QStringLiteral("week_start"), platform::core::formatDate(f_.weekStart)},
        {QStringLiteral("theme"), record_reading::textOrNull(f_.theme)},
        {QStringLiteral("theme_description"), record_reading::textOrNull(f_.themeDescription)},
        {QStringLiteral("songs"), QJsonArray::fromStringList(f_.songs)},
        {QStringLiteral("books"), QJsonArray::fromStringList(f_.books)},
        {QStringLiteral("activities"), QJsonArray::fromStringList(f_.activities)},
        {QStringLiteral("learning_goals"), QJsonArray::fromStringList(f_.learningGoals)},
        {QStringLiteral("notes"), record_reading::textOrNull(f_.notes)},
        {QStringLiteral("created_by"), f_.createdBy},
        {QStringLiteral("child_of_the_week_id"), record_reading::textOrNull(f_.childOfTheWeekId)},
    };
}

} // namespace zumbel
