// The school calendar: events of a date range (cached for offline use) and
// yearly events, the birthdays of a class's children and of the staff (no
// copy kept), and events created, changed and deleted on the backend.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/calendar_event.h"
#include "app/data/models/child_birthday.h"
#include "app/data/models/staff_birthday.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace zumbel {

class CalendarEventsRepository {
public:
    CalendarEventsRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                             DataWrites writes = {});

    // Events overlapping from..to ("yyyy-MM-dd"), start date descending.
    // Offline: every cached event of the school, whatever its dates.
    QCoro::Task<QList<CalendarEvent>> fetchEventsForSchool(QString schoolId, QString from, QString to);
    // Offline: the cached events of the school that repeat yearly.
    QCoro::Task<QList<CalendarEvent>> fetchYearlyEvents(QString schoolId);
    // Active children with a date of birth, youngest first; empty on failure.
    QCoro::Task<QList<ChildBirthday>> fetchBirthdaysForClass(QString classId);
    // One per active staff role row whose user has a date of birth; empty on
    // failure or for an empty school id.
    QCoro::Task<QList<StaffBirthday>> fetchStaffBirthdays(QString schoolId);

    // Failures reach the caller.
    // createId: made when its form opened (see DeviceIds).
    QCoro::Task<CalendarEvent> createEvent(CalendarEvent event, QString createId = {});
    QCoro::Task<CalendarEvent> updateEvent(CalendarEvent event);
    QCoro::Task<void> deleteEvent(QString eventId);

private:
    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Creates sent from here whose outcome is not known (see DeviceIds).
    DeviceIds ids_;
};

} // namespace zumbel
