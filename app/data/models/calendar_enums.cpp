/*
 * Translates calendar event types and scopes to and from their stored text, and gives each type a
 * standard colour. One table per enumeration serves both directions, and text without a match
 * becomes a default value.
 */
#include "app/data/models/calendar_enums.h"

#include "app/data/models/enum_names.h"

namespace zumbel {
namespace {

using enum_names::Names;

// Position links a row to its enumerator, so "market_day" in the second row belongs to marketDay,
// the second value. Reordering one side alone would change the meaning of stored events.
constexpr std::array<Names, 5> typeNames{{{"school_event", "schoolEvent"},
                                          {"market_day", "marketDay"},
                                          {"holiday", "holiday"},
                                          {"celebration", "celebration"},
                                          {"other", "other"}}};
constexpr std::array<Names, 2> scopeNames{{{"school_wide", "schoolWide"}, {"class_specific", "classSpecific"}}};

} // namespace

QString wireString(CalendarEventType value)
{
    return enum_names::wire(typeNames, value);
}
QString wireString(CalendarEventScope value)
{
    return enum_names::wire(scopeNames, value);
}

CalendarEventType calendarEventTypeFromString(const QString &text)
{
    return enum_names::lookup<CalendarEventType>(typeNames, text).value_or(CalendarEventType::other);
}

CalendarEventScope calendarEventScopeFromString(const QString &text)
{
    return enum_names::lookup<CalendarEventScope>(scopeNames, text).value_or(CalendarEventScope::schoolWide);
}

QColor defaultColor(CalendarEventType type)
{
    // There is no default label, so compilers that check switches over enums can warn when a new
    // type has no colour.
    switch (type) {
    case CalendarEventType::schoolEvent:
        return QColor(0x21, 0x96, 0xF3);
    case CalendarEventType::marketDay:
        return QColor(0xFF, 0x57, 0x22);
    case CalendarEventType::holiday:
        return QColor(0x4C, 0xAF, 0x50);
    case CalendarEventType::celebration:
        return QColor(0xE9, 0x1E, 0x63);
    case CalendarEventType::other:
        return QColor(0x60, 0x7D, 0x8B);
    }
    return {};
}

} // namespace zumbel
