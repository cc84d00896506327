#include "app/features/shell/write_reloads.h"

#include "app/features/admin/admin_providers.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/calendar/calendar_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/classes/class_log_config_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/daily_log/daily_log_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/families/families_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/messages/message_providers.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/school/school_providers.h"
#include "app/features/weekly_content/weekly_content_providers.h"

#include <QPointer>
#include <vector>

namespace zumbel {

using namespace platform::state;

namespace {

// One provider, or every key of a family, or a notifier read again in place.
struct Stale {
    const ProviderBase *provider = nullptr;
    const void *family = nullptr;
    void (*readAgain)(ProviderContainer &) = nullptr;
};

Stale one(const ProviderBase &provider)
{
    return {&provider, nullptr};
}

template<typename F>
Stale every(const F &family)
{
    return {nullptr, static_cast<const void *>(&family)};
}

// What a list keeps showing while it reads again.
Stale inPlace(void (*readAgain)(ProviderContainer &))
{
    return {nullptr, nullptr, readAgain};
}

using Row = std::vector<Stale>;

Row operator+(Row left, const Row &right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Home's figures that count the active children of the school or the class.
Row homeChildFigures()
{
    return {one(dashboardChildrenCountProvider), one(dashboardAttendanceProvider)};
}

// Everything that lists, counts or names children.
Row childLists()
{
    return Row{every(childDetailProvider), every(schoolChildrenProvider), every(classChildrenProvider),
               one(visibleChildrenProvider), every(families::familyChildrenProvider), every(classBirthdaysProvider),
               // Class cards and the class header count the children.
               one(schoolClassesProvider), every(classDetailProvider)} +
        homeChildFigures();
}

// A child's family, from either side.
Row familyLinks()
{
    return {every(childDetailProvider), every(families::familyChildrenProvider), every(schoolChildrenProvider),
            one(billing::familiesProvider), every(families::familyAssignmentsProvider)};
}

// An invoice line's amount or status: the lists, totals and badges that add it up.
Row invoiceLines()
{
    return {every(feeAssignmentProvider),         every(feeAssignmentsProvider),
            every(paymentsForAssignmentProvider), every(families::familyAssignmentsProvider),
            one(billingSummaryProvider),          one(overdueAssignmentsProvider)};
}

// Invoice lines carry the child's name and class and the family's name.
Row invoiceLineNames()
{
    return {every(feeAssignmentProvider), every(feeAssignmentsProvider), every(families::familyAssignmentsProvider),
            one(overdueAssignmentsProvider)};
}

// What reads a class's or a month's daily logs.
Row dailyLogs()
{
    return {every(classLogsProvider), every(monthLogsProvider), one(dashboardAttendanceProvider)};
}

// The administration lists of staff, codes and the audit trail.
Row staffLists()
{
    return {every(staffRolesProvider), every(staffInvitesProvider), every(inviteCodesProvider),
            every(auditLogProvider)};
}

// What another device or a parent may have changed while the connection was
// gone, and what failed to read meanwhile. Lists keyed by a family and the
// administration lists wait for their screen's pull-to-refresh.
Row afterReconnection()
{
    return {one(schoolClassesProvider), every(classDetailProvider), every(schoolChildrenProvider),
            every(classChildrenProvider), one(incidentsNotifierProvider), every(adminIncidentsListProvider),
            every(childIncidentsListProvider), one(billing::familiesProvider), one(schoolModulesProvider),
            one(schoolHolidaysProvider), one(classDailyLogNotifierProvider), every(classLogsProvider),
            // Kept for the run: a read that failed offline would hide sections online too.
            every(classLogConfigProvider), one(messageThreadsProvider), one(announcementsNotifierProvider),
            one(dashboardAttendanceProvider), one(dashboardIncidentCountProvider), one(dashboardUnreadProvider),
            one(dashboardChildrenCountProvider),
            // Keeps no copy: failed offline, the dashboard would show no billing figures for the run.
            one(billingSummaryProvider),
            // Kept for the run: an offline first read would stay empty.
            every(monthEventsProvider), every(monthLogsProvider), every(classBirthdaysProvider),
            every(staffBirthdaysProvider),
            // Offline the gallery shows none.
            one(schoolPhotosProvider),
            // Forms and lists that could not read their values offline read them now.
            one(billingSettingsProvider), one(siblingDiscountRulesProvider), one(feeTemplatesProvider),
            one(overdueAssignmentsProvider)};
}

// Everything held in memory that one account read: the next account, or the
// same one with other roles, reads its own. What lives for the whole run (the
// database, the client, the sync worker, the theme and language) stays.
Row accountReads()
{
    return {one(currentUserProvider),
            one(schoolModulesProvider),
            one(schoolHolidaysProvider),
            one(schoolDetailProvider),
            every(staffInvitesProvider),
            every(staffRolesProvider),
            every(inviteCodesProvider),
            every(auditLogProvider),
            one(classDailyLogNotifierProvider),
            every(classLogsProvider),
            one(incidentsNotifierProvider),
            every(adminIncidentsListProvider),
            every(childIncidentsListProvider),
            every(schoolChildrenProvider),
            every(classChildrenProvider),
            every(childDetailProvider),
            one(visibleChildrenProvider),
            one(billingSummaryProvider),
            one(overdueAssignmentsProvider),
            every(feeAssignmentsProvider),
            every(paymentsForAssignmentProvider),
            every(feeAssignmentProvider),
            one(siblingDiscountRulesProvider),
            one(billingSettingsProvider),
            one(feeTemplatesProvider),
            one(billing::familiesProvider),
            every(classLogConfigProvider),
            one(schoolClassesProvider),
            every(classDetailProvider),
            one(myClassIdProvider),
            every(weeklyContentNotifierProvider),
            one(messageThreadsProvider),
            every(threadMessagesProvider),
            every(threadClosedProvider),
            one(announcementsNotifierProvider),
            one(staffClearedAnnouncementIdsProvider),
            one(dashboardChildrenCountProvider),
            one(dashboardUnreadProvider),
            one(dashboardIncidentCountProvider),
            one(dashboardAttendanceProvider),
            one(schoolPhotosProvider),
            every(monthEventsProvider),
            every(monthLogsProvider),
            every(classBirthdaysProvider),
            every(staffBirthdaysProvider),
            every(families::familyChildrenProvider),
            every(families::familyParentsProvider),
            every(families::familyAssignmentsProvider)};
}

// No default: a kind of write added without its row does not compile.
Row rowFor(DataWrite write)
{
    switch (write) {
    case DataWrite::childSaved:
    case DataWrite::childMoved:
        return childLists() + invoiceLineNames();
    case DataWrite::childAdded:
        return childLists() + familyLinks();
    case DataWrite::familyCreated:
        return familyLinks();
    case DataWrite::familySaved:
        return Row{one(billing::familiesProvider)} + invoiceLineNames();
    case DataWrite::familyLinked:
    case DataWrite::familyUnlinked:
        return familyLinks() + invoiceLineNames();
    case DataWrite::parentSaved:
        return {every(families::familyParentsProvider), one(billing::familiesProvider)};
    case DataWrite::classSaved:
        return {one(schoolClassesProvider), every(classDetailProvider), every(classLogConfigProvider)};
    case DataWrite::classDeleted:
        return Row{one(schoolClassesProvider), every(classDetailProvider)} + homeChildFigures();
    case DataWrite::dailyLogSaved:
        return dailyLogs();
    // The list and its editor answered what this device wrote; the drain's
    // writes may have met another device's values, which stay.
    case DataWrite::dailyLogSent:
        return dailyLogs() + Row{inPlace(&refreshClassDailyLog)};
    // The sheet keeps the child's open requests itself; nothing else lists them.
    case DataWrite::supplyRequestSent:
    case DataWrite::supplyRequestFulfilled:
        return {};
    case DataWrite::incidentReported:
        return {every(adminIncidentsListProvider), every(childIncidentsListProvider),
                one(dashboardIncidentCountProvider)};
    case DataWrite::eventSaved:
    case DataWrite::eventDeleted:
        return {every(monthEventsProvider)};
    // The notifiers change in place, and every screen showing these watches them.
    case DataWrite::weeklyContentSaved:
    case DataWrite::announcementCreated:
    case DataWrite::announcementDeleted:
        return {};
    case DataWrite::messageSent:
        return {one(messageThreadsProvider), one(dashboardUnreadProvider)};
    // The thread list follows the read marks over its realtime channel.
    case DataWrite::threadRead:
        return {one(dashboardUnreadProvider)};
    case DataWrite::threadClosed:
        return {every(threadClosedProvider), one(messageThreadsProvider)};
    case DataWrite::photoUploaded:
    case DataWrite::photoDeleted:
        return {one(schoolPhotosProvider)};
    case DataWrite::paymentRecorded:
    case DataWrite::invoiceCancelled:
    case DataWrite::invoicesGenerated:
        return invoiceLines();
    case DataWrite::feeTemplateSaved:
        return {one(feeTemplatesProvider)};
    case DataWrite::billingSettingsSaved:
        return {one(billingSettingsProvider), one(siblingDiscountRulesProvider)};
    case DataWrite::staffRoleChanged:
    case DataWrite::inviteCodeMade:
    case DataWrite::inviteCodeRevoked:
    case DataWrite::inviteCodeRedeemed:
        return staffLists();
    case DataWrite::schoolSaved:
        return {one(schoolDetailProvider), one(schoolModulesProvider), one(schoolHolidaysProvider)};
    // The calendar shows staff birthdays; the staff lists show names.
    case DataWrite::ownProfileSaved:
        return {every(staffBirthdaysProvider), every(staffRolesProvider)};
    case DataWrite::accountChanged:
        return accountReads();
    case DataWrite::reconnected:
        return afterReconnection();
    }
    return {};
}

} // namespace

void reloadAfter(ProviderContainer &container, DataWrite write)
{
    for (const Stale &stale : rowFor(write)) {
        if (stale.readAgain)
            stale.readAgain(container);
        else if (stale.provider)
            container.invalidate(*stale.provider);
        else
            container.invalidateFamily(stale.family);
    }
}

Override writeReloadsOverride()
{
    return dataWritesProvider.overrideWith([](Ref ref) {
        // A repository's write may end after the scope is gone: then nothing is left to reload.
        QPointer<ProviderContainer> container(&ref.container());
        return DataWrites([container](DataWrite write) {
            if (container)
                reloadAfter(*container, write);
        });
    });
}

} // namespace zumbel
