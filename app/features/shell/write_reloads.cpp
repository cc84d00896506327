#include "app/features/shell/write_reloads.h"

#include "app/features/admin/admin_providers.h"
#include "app/features/announcements/announcement_providers.h"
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

#include <map>
#include <vector>

namespace zumbel {

using namespace platform::state;

namespace {

// One provider, or every key of a family.
struct Stale {
    const ProviderBase *provider = nullptr;
    const void *family = nullptr;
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

using Row = std::vector<Stale>;

Row operator+(Row left, const Row &right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Everything that lists, counts or names children.
Row childLists()
{
    return {every(childDetailProvider), every(schoolChildrenProvider), every(classChildrenProvider),
            one(visibleChildrenProvider), every(families::familyChildrenProvider), every(classBirthdaysProvider),
            // Class cards and the class header count the children.
            one(schoolClassesProvider), every(classDetailProvider), one(dashboardChildrenCountProvider)};
}

// A child's family, from either side.
Row familyLinks()
{
    return {every(childDetailProvider),     every(families::familyChildrenProvider),
            every(schoolChildrenProvider),  one(families::familiesProvider),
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
            every(childIncidentsListProvider), one(families::familiesProvider), one(schoolModulesProvider),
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

const std::map<DataWrite, Row> &table()
{
    static const std::map<DataWrite, Row> rows{
        {DataWrite::childSaved, childLists() + invoiceLineNames()},
        {DataWrite::childAdded, childLists() + familyLinks()},
        {DataWrite::childMoved, childLists() + invoiceLineNames()},
        {DataWrite::familyCreated, familyLinks()},
        {DataWrite::familySaved,
         Row{one(families::familiesProvider), one(billing::familiesProvider)} + invoiceLineNames()},
        {DataWrite::familyLinked, familyLinks() + invoiceLineNames()},
        {DataWrite::familyUnlinked, familyLinks() + invoiceLineNames()},
        {DataWrite::parentSaved,
         {every(families::familyParentsProvider), one(families::familiesProvider), one(billing::familiesProvider)}},
        {DataWrite::classSaved,
         {one(schoolClassesProvider), every(classDetailProvider), every(classLogConfigProvider)}},
        {DataWrite::classDeleted,
         {one(schoolClassesProvider), every(classDetailProvider), one(dashboardChildrenCountProvider)}},
        {DataWrite::dailyLogSaved,
         {every(classLogsProvider), every(monthLogsProvider), one(dashboardAttendanceProvider)}},
        {DataWrite::incidentReported,
         {every(adminIncidentsListProvider), every(childIncidentsListProvider), one(dashboardIncidentCountProvider)}},
        {DataWrite::eventSaved, {every(monthEventsProvider)}},
        {DataWrite::eventDeleted, {every(monthEventsProvider)}},
        // The notifiers change in place, and every screen showing announcements watches them.
        {DataWrite::announcementCreated, {}},
        {DataWrite::announcementCleared, {}},
        {DataWrite::messageSent, {one(messageThreadsProvider), one(dashboardUnreadProvider)}},
        // The thread list follows the read marks over its realtime channel.
        {DataWrite::threadRead, {one(dashboardUnreadProvider)}},
        {DataWrite::threadClosed, {every(threadClosedProvider), one(messageThreadsProvider)}},
        {DataWrite::photoUploaded, {one(schoolPhotosProvider)}},
        {DataWrite::photoDeleted, {one(schoolPhotosProvider)}},
        {DataWrite::paymentRecorded, invoiceLines()},
        {DataWrite::invoiceCancelled, invoiceLines()},
        {DataWrite::invoicesGenerated, invoiceLines()},
        {DataWrite::feeTemplateSaved, {one(feeTemplatesProvider)}},
        {DataWrite::billingSettingsSaved, {one(billingSettingsProvider), one(siblingDiscountRulesProvider)}},
        {DataWrite::staffRoleChanged, staffLists()},
        {DataWrite::inviteCodeMade, staffLists()},
        {DataWrite::inviteCodeRevoked, staffLists()},
        {DataWrite::inviteCodeRedeemed, staffLists()},
        {DataWrite::schoolSaved, {one(schoolDetailProvider), one(schoolModulesProvider), one(schoolHolidaysProvider)}},
        // The calendar shows staff birthdays; the staff lists show names.
        {DataWrite::ownProfileSaved, {every(staffBirthdaysProvider), every(staffRolesProvider)}},
        {DataWrite::reconnected, afterReconnection()},
    };
    return rows;
}

} // namespace

void reloadAfter(ProviderContainer &container, DataWrite write)
{
    for (const Stale &stale : table().at(write)) {
        if (stale.provider)
            container.invalidate(*stale.provider);
        else
            container.invalidateFamily(stale.family);
    }
}

platform::ui::DataCallback reloadsAfter(DataWrite write)
{
    return [write](ProviderContainer &container) { reloadAfter(container, write); };
}

platform::ui::DataCallback reloadsAfter(std::initializer_list<DataWrite> writes)
{
    return [kinds = std::vector<DataWrite>(writes)](ProviderContainer &container) {
        for (const DataWrite write : kinds)
            reloadAfter(container, write);
    };
}

} // namespace zumbel
