// The calendar's words for event types, visibilities and staff roles, and the
// symbol of each event type.
#pragma once

#include "app/data/models/calendar_enums.h"

#include <QString>

namespace zumbel {

class AppLocalizations;

QString localizedEventType(const AppLocalizations &texts, CalendarEventType type);
QString localizedEventScope(const AppLocalizations &texts, CalendarEventScope scope);
// Material symbol of the type: a school, a shop front, a beach umbrella, a
// party popper or a calendar page.
QString eventTypeIconName(CalendarEventType type);
// "Administrator", "Headmaster", "Teacher", "Relief Teacher", else "Staff".
QString staffRoleLabel(const AppLocalizations &texts, const QString &role);

} // namespace zumbel
