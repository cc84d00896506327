// The kinds of write the repositories make, and where they report them. Each
// repository write names its kind once, in the repository; the application
// connects the reports to the reloads that kind of write needs, so no caller
// can forget them.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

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
    // Queued daily-log writes sent by a drain: the day as stored may differ
    // from what this device shows (another device's values kept).
    dailyLogSent,
    supplyRequestSent,
    supplyRequestFulfilled,
    incidentReported,
    eventSaved,
    eventDeleted,
    weeklyContentSaved,
    announcementCreated,
    announcementDeleted,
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
    // Another account signs in next, or the signed-in account's roles
    // changed: nothing read for it before holds.
    accountChanged,
    // Back online: whatever another device or a parent changed meanwhile,
    // and whatever failed to read while offline.
    reconnected,
};

// Where the writes are reported. Empty (the default) drops the reports: a
// repository made outside the application's scope reloads nothing.
class DataWrites {
public:
    using Sink = std::function<void(DataWrite)>;

    DataWrites() = default;
    explicit DataWrites(Sink sink) : sink_(std::make_shared<const Sink>(std::move(sink))) { }

    // Reports the write now.
    void report(DataWrite write) const { reportTo(sink_, write); }

    // Reports the write when it goes out of scope, whether the write
    // succeeded or threw: a request that failed may still have reached the
    // backend, and reading again shows what it holds.
    class Reported {
    public:
        Reported(std::shared_ptr<const Sink> sink, DataWrite write) : sink_(std::move(sink)), write_(write) { }
        Reported(const Reported &) = delete;
        Reported &operator=(const Reported &) = delete;
        ~Reported() { reportTo(sink_, write_); }

    private:
        std::shared_ptr<const Sink> sink_;
        DataWrite write_;
    };
    [[nodiscard]] Reported reporting(DataWrite write) const { return Reported(sink_, write); }

private:
    static void reportTo(const std::shared_ptr<const Sink> &sink, DataWrite write);

    std::shared_ptr<const Sink> sink_;
};

// The scope's one sink; the application overrides it with its reloads.
extern const platform::state::Provider<DataWrites> dataWritesProvider;

// The kind of write an outbox operation of the entity makes ("daily_log",
// "incident", ...); none for an entity no repository queues.
std::optional<DataWrite> queuedWriteKind(const QString &entity);
// The sync worker's drains report what they sent to dataWritesProvider, as
// the repository's own write would have: the application's scope holds it.
platform::state::Override drainedWritesOverride();

} // namespace zumbel
