// What each kind of write makes stale, in one table. A screen or sheet that
// wrote hands its kind of write here (at once, or through its action's
// forData) instead of invalidating providers itself; the shell's reconnection
// refresh is one of the rows.
#pragma once

#include "platform/state/provider_container.h"
#include "platform/ui/widget_action.h"

namespace zumbel {

enum class DataWrite {
    childSaved,
    childAdded,
    childMoved,
    familyCreated,
    familySaved,
    familyLinked,
    familyUnlinked,
    parentSaved,
    classSaved,
    classDeleted,
    dailyLogSaved,
    incidentReported,
    eventSaved,
    eventDeleted,
    announcementCreated,
    announcementCleared,
    messageSent,
    threadRead,
    threadClosed,
    photoUploaded,
    photoDeleted,
    paymentRecorded,
    invoiceCancelled,
    invoicesGenerated,
    feeTemplateSaved,
    billingSettingsSaved,
    staffRoleChanged,
    inviteCodeMade,
    inviteCodeRevoked,
    inviteCodeRedeemed,
    schoolSaved,
    ownProfileSaved,
    // Back online: whatever another device or a parent changed meanwhile,
    // and whatever failed to read while offline.
    reconnected,
};

// Invalidates every provider the write makes stale: watched ones read again
// at once, the rest on their next read.
void reloadAfter(platform::state::ProviderContainer &container, DataWrite write);
// The same, for an action's forData or a sheet's "after save".
platform::ui::DataCallback reloadsAfter(DataWrite write);
// Both kinds of write, in order (a family created and the child linked to it).
platform::ui::DataCallback reloadsAfter(std::initializer_list<DataWrite> writes);

} // namespace zumbel
