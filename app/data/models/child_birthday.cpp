/*
 * Builds a birthday from a `children` row, keeping just the first name and the date. The other
 * reads in fromMap check columns whose values are then dropped.
 */
#include "app/data/models/child_birthday.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

ChildBirthday::ChildBirthday(QString firstName, QDate dateOfBirth)
    : firstName_(std::move(firstName)), dateOfBirth_(dateOfBirth)
{
}

ChildBirthday ChildBirthday::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("children"));
    r.string(QStringLiteral("id"));
    // A row without a first name still gives a birthday, with an empty name.
    QString firstName = r.optString(QStringLiteral("first_name")).value_or(QString());
    r.optString(QStringLiteral("photo_url"));
    r.optString(QStringLiteral("class_id"));
    // The embedded object gets its own reader with its own context.
    if (const auto classes = r.optObject(QStringLiteral("classes")))
        JsonReader(*classes, QStringLiteral("children.classes")).optString(QStringLiteral("name"));
    return ChildBirthday(std::move(firstName), record_reading::calendarDate(r, QStringLiteral("date_of_birth")));
}

} // namespace zumbel
