/*
 * Turns calendar enum values and role strings into what the user sees: a text looked up by key in
 * the AppLocalizations passed in, or the name of an icon. The functions hold no state and do not
 * call one another. Each has a fallback, so a value without a branch of its own still gets a
 * general label or symbol.
 */
#include "app/features/calendar/calendar_labels.h"

#include "app/l10n/app_localizations.h"

namespace zumbel {

QString localizedEventType(const AppLocalizations &texts, CalendarEventType type)
{
    switch (type) {
    case CalendarEventType::schoolEvent:
        return texts.text(QStringLiteral("eventTypeSchoolEvent"));
    case CalendarEventType::marketDay:
        return texts.text(QStringLiteral("eventTypeMarketDay"));
    case CalendarEventType::holiday:
        return texts.text(QStringLiteral("eventTypeHoliday"));
    case CalendarEventType::celebration:
        return texts.text(QStringLiteral("eventTypeCelebration"));
    // Leaves the switch for the return below it, which also serves a value that matches no case.
    case CalendarEventType::other:
        break;
    }
    return texts.text(QStringLiteral("eventTypeOther"));
}

QString localizedEventScope(const AppLocalizations &texts, CalendarEventScope scope)
{
    // Just classSpecific is tested; any other scope reads as all classes.
    return scope == CalendarEventScope::classSpecific ? texts.text(QStringLiteral("eventSpecificClasses"))
                                                      : texts.text(QStringLiteral("eventAllClasses"));
}

QString eventTypeIconName(CalendarEventType type)
{
    switch (type) {
    case CalendarEventType::schoolEvent:
        return QStringLiteral("school");
    case CalendarEventType::marketDay:
        return QStringLiteral("storefront");
    case CalendarEventType::holiday:
        return QStringLiteral("beach_access");
    case CalendarEventType::celebration:
        return QStringLiteral("celebration");
    case CalendarEventType::other:
        break;
    }
    return QStringLiteral("event_note");
}

QString staffRoleLabel(const AppLocalizations &texts, const QString &role)
{
    // The comparisons are exact and case-sensitive: "Admin" or an empty role matches none of them
    // and ends as staff.
    if (role == QLatin1String("admin"))
        return texts.text(QStringLiteral("calendarRoleAdministrator"));
    if (role == QLatin1String("headmaster"))
        return texts.text(QStringLiteral("calendarRoleHeadmaster"));
    if (role == QLatin1String("teacher"))
        return texts.text(QStringLiteral("calendarRoleTeacher"));
    if (role == QLatin1String("temp_teacher"))
        return texts.text(QStringLiteral("calendarRoleReliefTeacher"));
    return texts.text(QStringLiteral("calendarRoleStaff"));
}

} // namespace zumbel
