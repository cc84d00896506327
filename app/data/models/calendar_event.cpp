/*
 * Converts calendar events between backend rows and objects, and works out the colour they are
 * drawn in. Reading accepts rows that give a single event date as well as rows with a start and an
 * end. Writing uses the start and end form only, so an event read from a single date is saved with
 * both.
 */
#include "app/data/models/calendar_event.h"

#include "app/data/models/record_reading.h"
#include "platform/core/date_time.h"
#include "platform/core/json_reader.h"

#include <QJsonArray>
#include <algorithm>

namespace zumbel {

using platform::core::JsonReader;

namespace {

// The first of keys that holds a value, read as a date; fails naming the first key.
QDate firstDate(const JsonReader &r, std::initializer_list<const char *> keys)
{
    // The first key that is not null settles the result; later keys are not tried, whatever its
    // value looks like.
    for (const char *key : keys)
        if (!r.isNull(QLatin1String(key)))
            return record_reading::calendarDate(r, QLatin1String(key));
    // Every key was null, so this read is made to fail, with the preferred key in the error.
    return record_reading::calendarDate(r, QLatin1String(*keys.begin()));
}

} // namespace

CalendarEvent::CalendarEvent(Fields fields) : f_(std::move(fields)) { }

CalendarEvent CalendarEvent::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("calendar_events"));
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    f.schoolId = r.string(QStringLiteral("school_id"));
    f.title = r.string(QStringLiteral("title"));
    f.description = r.optString(QStringLiteral("description"));
    f.startDate = firstDate(r, {"start_date", "event_date"});
    // A row with only "event_date" set to 2025-03-10 gets that day as both start and end, which
    // makes it a one-day event.
    f.endDate = firstDate(r, {"end_date", "start_date", "event_date"});
    // The fallback is given as stored text so that a missing type takes the same route as a
    // present one.
    f.eventType = calendarEventTypeFromString(
        r.optString(QStringLiteral("event_type")).value_or(QStringLiteral("other")));
    f.scope = calendarEventScopeFromString(
        r.optString(QStringLiteral("scope")).value_or(QStringLiteral("school_wide")));
    // Without a value the read is skipped and the list keeps its initial empty state.
    if (!r.isNull(QStringLiteral("target_class_ids")))
        f.targetClassIds = r.stringList(QStringLiteral("target_class_ids"));
    f.color = r.optString(QStringLiteral("color"));
    f.isYearly = r.optBoolean(QStringLiteral("is_yearly")).value_or(false);
    return CalendarEvent(std::move(f));
}

QJsonObject CalendarEvent::toInsertMap() const
{
    return QJsonObject{
        {QStringLiteral("school_id"), f_.schoolId},
        {QStringLiteral("title"), f_.title},
        {QStringLiteral("description"), record_reading::textOrNull(f_.description)},
        {QStringLiteral("start_date"), platform::core::formatDate(f_.startDate)},
        {QStringLiteral("end_date"), platform::core::formatDate(f_.endDate)},
        {QStringLiteral("event_type"), wireString(f_.eventType)},
        {QStringLiteral("scope"), wireString(f_.scope)},
        {QStringLiteral("target_class_ids"), QJsonArray::fromStringList(f_.targetClassIds)},
        {QStringLiteral("color"), record_reading::textOrNull(f_.color)},
        {QStringLiteral("is_yearly"), f_.isYearly},
    };
}

QColor CalendarEvent::displayColor() const
{
    if (f_.color && f_.color->size() == 7) {
        // The first character is not looked at; the other six must be hex digits.
        const QString digits = f_.color->mid(1);
        // The check comes before toUInt because that function ignores blanks at the ends: "#
        // 2196F" would otherwise pass as a five-digit number.
        const bool allHex = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        // "#FF5722" becomes 0xFFFF5722, that is red 0xFF, green 0x57 and blue 0x22 under a full
        // alpha byte.
        if (allHex)
            return QColor::fromRgb(0xFF000000u | digits.toUInt(nullptr, 16));
    }
    return defaultColor(f_.eventType);
}

} // namespace zumbel
