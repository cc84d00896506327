/*
 * Builds a staff birthday from a row that comes in two shapes, with a nested profile or flat. One
 * reader covers the row and a second covers whichever object describes the person.
 */
#include "app/data/models/staff_birthday.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

StaffBirthday::StaffBirthday(QString fullName, QString role, QDate dateOfBirth)
    : fullName_(std::move(fullName)), role_(std::move(role)), dateOfBirth_(dateOfBirth)
{
}

StaffBirthday StaffBirthday::fromMap(const QJsonObject &row)
{
    const QString context = QStringLiteral("staff_birthdays");
    const JsonReader r(row, context);
    r.string(r.isNull(QStringLiteral("user_id")) ? QStringLiteral("id") : QStringLiteral("user_id"));
    r.optString(QStringLiteral("class_id"));
    const std::optional<QJsonObject> profile = r.optObject(QStringLiteral("user_profiles"));
    // Without a nested profile this is a copy of r, so the reads below work for both shapes.
    const JsonReader person = profile ? JsonReader(*profile, context + QStringLiteral(".user_profiles")) : r;
    QString fullName = person.optString(QStringLiteral("full_name")).value_or(QStringLiteral("Staff"));
    QString role = r.optString(QStringLiteral("role")).value_or(QStringLiteral("staff"));
    // Unlike name and role, the birth date has no default.
    return StaffBirthday(std::move(fullName), std::move(role),
                         record_reading::calendarDate(person, QStringLiteral("date_of_birth")));
}

} // namespace zumbel
