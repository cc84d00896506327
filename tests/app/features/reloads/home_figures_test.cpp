// Every figure the home page shows, with each kind of write that changes what
// it counts: reported, the write reads the figure again while the page
// watches it.
#include "app/features/billing/billing_providers.h"
#include "app/features/dashboard/dashboard_providers.h"
#include "app/features/school/school_providers.h"
#include "app/features/shell/write_reloads.h"

#include <QCoroTask>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace zumbel;
using namespace platform::state;

namespace {

// How many times each figure was read, by name.
using Reads = std::shared_ptr<std::map<std::string, int>>;

// Replaces a provider by one that counts its reads under name and returns a fixed value. The body
// does not suspend, so the count has risen by the time the read returns.
template<typename T>
Override counted(const FutureProvider<T> &provider, Reads reads, const char *name, T value)
{
    return provider.overrideWith([reads, name, value](Ref) -> QCoro::Task<T> {
        ++(*reads)[name];
        co_return value;
    });
}

struct Write {
    DataWrite kind;
    const char *name;
};

const Write kEnrolled{DataWrite::childAdded, "a child enrolled"};
const Write kChildSaved{DataWrite::childSaved, "a child saved (withdrawn)"};
const Write kMoved{DataWrite::childMoved, "a child moved"};
const Write kClassDeleted{DataWrite::classDeleted, "a class deleted"};
const Write kReconnected{DataWrite::reconnected, "back online"};

// The name is the key under which the reads are counted, and the provider is held by address
// because the figures have different value types.
struct HomeFigure {
    const char *name;
    const ProviderBase *provider;
    std::vector<Write> changedBy;
};

std::vector<HomeFigure> homeFigures()
{
    return {
        // Today's attendance counts the active children of the school or the
        // class beside the day's logs.
        {"attendance",
         &dashboardAttendanceProvider,
         {kEnrolled,
          kChildSaved,
          kMoved,
          kClassDeleted,
          {DataWrite::dailyLogSaved, "a day marked"},
          {DataWrite::dailyLogSent, "a day marked offline, sent"},
          kReconnected}},
        {"children", &dashboardChildrenCountProvider, {kEnrolled, kChildSaved, kMoved, kClassDeleted, kReconnected}},
        {"incidents",
         &dashboardIncidentCountProvider,
         {{DataWrite::incidentReported, "an incident reported"}, kReconnected}},
        {"unread",
         &dashboardUnreadProvider,
         {{DataWrite::messageSent, "a message sent"}, {DataWrite::threadRead, "a thread read"}, kReconnected}},
        {"billing",
         &dashboardBillingSummaryProvider,
         {{DataWrite::paymentRecorded, "a payment recorded"},
          {DataWrite::invoiceCancelled, "a line cancelled"},
          {DataWrite::invoicesGenerated, "a month billed"},
          kReconnected}},
        // Which figures the page shows at all.
        {"modules", &schoolModulesProvider, {{DataWrite::schoolSaved, "the school's settings saved"}, kReconnected}},
    };
}

TEST(HomeFigures, EveryWriteThatChangesAFigureReadsItAgain)
{
    // Shared, as each override keeps its own handle to the same map.
    const Reads reads = std::make_shared<std::map<std::string, int>>();
    // These names must match those in homeFigures(). A name that differs would be counted under
    // one key and looked up under another, so its count would stay at 0 and the test would fail.
    ProviderContainer container({
        counted(dashboardAttendanceProvider, reads, "attendance", AttendanceSummary::zero()),
        counted(dashboardChildrenCountProvider, reads, "children", 0),
        counted(dashboardIncidentCountProvider, reads, "incidents", 0),
        counted(dashboardUnreadProvider, reads, "unread", 0),
        counted(dashboardBillingSummaryProvider, reads, "billing", BillingSummary::zero()),
        counted(schoolModulesProvider, reads, "modules", SchoolModules::defaults()),
    });
    // The page watches every figure.
    std::vector<ProviderSubscription> page;
    // The subscriptions are kept until the end of the test. Dropped earlier, the figures would no
    // longer be watched and a reload would have no reason to read them.
    page.push_back(container.listen(dashboardAttendanceProvider, [](auto *, const auto &) {}));
    page.push_back(container.listen(dashboardChildrenCountProvider, [](auto *, const auto &) {}));
    page.push_back(container.listen(dashboardIncidentCountProvider, [](auto *, const auto &) {}));
    page.push_back(container.listen(dashboardUnreadProvider, [](auto *, const auto &) {}));
    page.push_back(container.listen(dashboardBillingSummaryProvider, [](auto *, const auto &) {}));
    page.push_back(container.listen(schoolModulesProvider, [](auto *, const auto &) {}));

    for (const HomeFigure &figure : homeFigures()) {
        SCOPED_TRACE(figure.name);
        // Catches a figure that is in the table but not watched above, which would otherwise look
        // like a missing reload.
        ASSERT_TRUE(container.exists(*figure.provider));
        for (const Write &write : figure.changedBy) {
            SCOPED_TRACE(write.name);
            // Compared with the count just before, because the counts add up over all the writes
            // of the table.
            const int before = (*reads)[figure.name];
            reloadAfter(container, write.kind);
            // Checked without letting events run, so the reload has to start the read within the
            // call. More than one read is accepted.
            EXPECT_GT((*reads)[figure.name], before) << figure.name << " keeps its old value";
        }
    }
}

} // namespace
