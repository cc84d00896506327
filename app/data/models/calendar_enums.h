// The kinds and reach of school calendar events, with their wire strings.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace zumbel {

enum class CalendarEventType { schoolEvent, marketDay, holiday, celebration, other };
enum class CalendarEventScope { schoolWide, classSpecific };

QString wireString(CalendarEventType value);
QString wireString(CalendarEventScope value);

// Exact matches; any other text reads as other / schoolWide.
CalendarEventType calendarEventTypeFromString(const QString &text);
CalendarEventScope calendarEventScopeFromString(const QString &text);

// The colour of an event of this type that has none of its own.
QColor defaultColor(CalendarEventType type);

} // namespace zumbel
