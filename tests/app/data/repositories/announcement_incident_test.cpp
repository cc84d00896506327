// Announcements and incident reports against the stand-in: the cached lists,
// and reports kept locally first, queued only when the backend is out of reach.
#include "app/core/db/database_providers.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/errors.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;

namespace {

// In alphabetical order because QJsonObject::keys() returns its keys sorted and the checks below
// compare the lists directly; a new column has to go in at its sorted place.
const QStringList kIncidentKeys{"action_taken", "body_location",   "child_id", "class_id",
                                "description",  "first_aid_given", "id",       "occurred_at",
                                "reported_by",  "school_id",       "severity", "witnessed_by"};

// Sorts its own copy, for comparisons where the order of the ids does not matter.
QStringList sortedIds(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

// The order of the steps matters: the online read fills the cache, the delete comes after it, and
// the offline read then shows what the cache still holds.
TEST(AnnouncementsRepository, CreateReadOfflineAndDelete)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppTestScope scope;
    signIn(scope, school.staff);
    auto repo = scope.container().read(announcementsRepositoryProvider);
    const QString sid = school.schoolId;

    // photos is what the caller passes and stored is what the backend's row should hold. Passing
    // no list and passing an empty one are expected to end the same way.
    struct Case {
        const char *what;
        std::optional<QStringList> photos;
        QJsonArray stored;
    };
    const Case cases[] = {
        {"no photo ids", std::nullopt, {}},
        {"an empty list", QStringList{}, {}},
        {"two photo ids", QStringList{"p-1", "p-2"}, {"p-1", "p-2"}},
    };
    QStringList ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Announcement a = runTask(repo->createAnnouncement(
            sid, std::nullopt, QStringLiteral("Title"), QStringLiteral("Body"), true, school.staff.id, c.photos));
        ids << a.id();
        EXPECT_TRUE(a.isUrgent());
        EXPECT_TRUE(a.sentAt().has_value());
        EXPECT_EQ(a.hasPhotos(), !c.stored.isEmpty());
        const QJsonObject row = serviceSelect(QStringLiteral("announcements?id=eq.") + a.id()).at(0).toObject();
        // toArray() gives an empty array for a null value too, so a null column and an empty list
        // both match the first two cases.
        EXPECT_EQ(row[QStringLiteral("photo_keys")].toArray(), c.stored);
        EXPECT_TRUE(row[QStringLiteral("scheduled_at")].isNull());
    }
    // Leaves out the photo argument and names a class, where the three before passed no class.
    // With this one, ids holds four entries.
    const Announcement toClass = runTask(repo->createAnnouncement(sid, school.classId, QStringLiteral("Class"),
                                                                  QStringLiteral("Body"), false, school.staff.id));
    ids << toClass.id();
    EXPECT_EQ(toClass.classId(), school.classId);

    const QList<Announcement> online = runTask(repo->getAnnouncements(sid));
    QStringList onlineIds;
    for (const Announcement &a : online) {
        onlineIds << a.id();
        EXPECT_FALSE(a.createdByName().has_value()) << "the list does not select the author's name";
    }
    // Exactly the four created here, which relies on the school starting without announcements.
    EXPECT_EQ(sortedIds(onlineIds), sortedIds(ids));

    // Deleted only after the list was read, so the cached copy still contains this row.
    runTask(repo->deleteAnnouncement(ids.first()));
    EXPECT_TRUE(serviceSelect(QStringLiteral("announcements?id=eq.") + ids.first()).isEmpty());

    // Offline: the last copy read, deleted row included (the cache is not touched by a delete).
    auto offline = offlineScope(scope);
    // Started after the offline scope is set up, so that the single line expected below belongs to
    // the read alone.
    LogCapture log;
    QStringList cachedIds;
    for (const Announcement &a :
         runTask(offline->container().read(announcementsRepositoryProvider)->getAnnouncements(sid)))
        cachedIds << a.id();
    EXPECT_EQ(sortedIds(cachedIds), sortedIds(ids));
    // An ASSERT, since at(0) on an empty list would abort the whole binary.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("[Announcements] offline → cache: "));
    // Deleting has no offline fallback: unlike the read, it passes the backend's error on to the
    // caller.
    EXPECT_THROW(runTask(offline->container().read(announcementsRepositoryProvider)->deleteAnnouncement(ids.last())),
                 platform::core::BackendError);
}

// Runs the same report through three backend states and compares four places afterwards: the local
// table, the two cache buckets, the queue of pending operations and the backend's own table.
TEST(IncidentsRepository, ReportsOnlineOfflineAndRefused)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Lulu"), "2021-01-01");
    AppTestScope online;
    signIn(online, school.staff);

    enum class Backend { Online, Offline, Refused };
    struct Case {
        const char *what;
        Backend backend;
        QString severity;
    };
    // The refused case uses the online scope as well; it is the severity "catastrophic" that the
    // backend turns down.
    const Case cases[] = {
        {"online", Backend::Online, QStringLiteral("minor")},
        {"backend out of reach", Backend::Offline, QStringLiteral("moderate")},
        {"refused by the backend", Backend::Refused, QStringLiteral("catastrophic")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Owns the offline scope for one round of the loop, while scope merely points to whichever
        // of the two is in use.
        std::unique_ptr<AppTestScope> offline;
        AppTestScope *scope = &online;
        if (c.backend == Backend::Offline) {
            offline = offlineScope(online);
            scope = offline.get();
        }
        auto &container = scope->container();
        auto repo = container.read(incidentsRepositoryProvider);
        auto cache = container.read(entityCacheServiceProvider);
        auto db = container.read(appDatabaseProvider);
        const auto pendingOps = [&] { return runTask(db->pendingOperations().select()); };
        // The online scope serves two of the cases, so the queue is compared with its earlier size
        // instead of with zero.
        const std::size_t pendingBefore = pendingOps().size();
        // The new report's id is not known beforehand, and a refused call returns none.
        // Remembering the ids already in the table lets the new row be found as the one not in
        // this set.
        QSet<QString> known;
        for (const auto &row : runTask(db->incidentsCache().select()))
            known.insert(row.id);

        LogCapture log;
        std::optional<Incident> answer;
        std::exception_ptr failure;
        try {
            answer = runTask(repo->createIncident(child, school.schoolId, school.classId, c.severity,
                                                  QDateTime(QDate(2026, 2, 3), QTime(9, 30)),
                                                  QStringLiteral("Fell off the swing"), QStringLiteral("knee"),
                                                  QStringLiteral("Ice pack"), true, std::nullopt, school.staff.id));
        } catch (...) {
            // Kept for the switch below instead of failing here, because the local table has to be
            // checked after a refusal too.
            failure = std::current_exception();
        }

        // The local table keeps every report as typed.
        std::optional<IncidentsCacheData> local;
        for (const auto &row : runTask(db->incidentsCache().select()))
            if (!known.contains(row.id))
                local = row;
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(local->severity, c.severity);
        // The table holds the instant as text, so the expected value goes through the same
        // formatting function.
        EXPECT_EQ(local->occurredAt, platform::core::formatInstant(QDateTime(QDate(2026, 2, 3), QTime(9, 30))));
        EXPECT_TRUE(local->firstAidGiven);
        // From here on the id comes from the local row. Finding the same id in the answer and in
        // the backend shows that one id is used throughout.
        const QString id = local->id;

        // A report is cached under its school and under its child, so both buckets are looked up.
        const auto schoolBucket = runTask(cache->get(IncidentsRepository::schoolBucket(school.schoolId), id));
        const auto childBucket = runTask(cache->get(IncidentsRepository::childBucket(child), id));
        const auto ops = pendingOps();
        const QJsonArray stored = serviceSelect(QStringLiteral("incidents?id=eq.") + id);

        switch (c.backend) {
        case Backend::Online:
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->id(), id);
            EXPECT_EQ(stored.size(), 1);
            ASSERT_TRUE(schoolBucket && childBucket);
            // Tells the two kinds of cached row apart: online it is the backend's answer with the
            // embedded child, offline just the twelve columns that were sent.
            EXPECT_TRUE(schoolBucket->value("children").isObject()) << "the backend's row with the child's names";
            EXPECT_EQ(*schoolBucket, *childBucket);
            EXPECT_EQ(ops.size(), pendingBefore);
            EXPECT_TRUE(log.lines().isEmpty());
            break;
        case Backend::Offline: {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->id(), id);
            EXPECT_TRUE(stored.isEmpty());
            ASSERT_TRUE(schoolBucket && childBucket);
            // An exact match, so no "children" object is present while the backend has not
            // answered.
            EXPECT_EQ(QStringList(schoolBucket->keys()), kIncidentKeys);
            ASSERT_EQ(ops.size(), pendingBefore + 1);
            // The queued operation is expected last in the selection. The reference stays valid
            // because ops outlives this block.
            const PendingOperation &op = ops.back();
            EXPECT_EQ(op.entity, "incident");
            EXPECT_EQ(op.operation, "insert");
            EXPECT_EQ(op.rowId, id);
            // Both lines are expected in this order: first the repository notes the fallback, then
            // the outbox confirms the entry.
            ASSERT_EQ(log.lines().size(), 2) << log.lines().join(u'\n').toStdString();
            EXPECT_TRUE(log.lines().at(0).startsWith("[Incident] create offline → outbox: "));
            EXPECT_EQ(log.lines().at(1), "[Outbox] enqueued incident/insert rowId=" + id);

            // An offline report is not among the school's cached "incidents".
            runTask(online.container().read(incidentsRepositoryProvider)->getIncidents(school.schoolId));
            // The online read just above refreshes the school's cached list from a backend that
            // does not have the report yet; this new offline scope then answers from that list.
            auto again = offlineScope(online);
            for (const Incident &i :
                 runTask(again->container().read(incidentsRepositoryProvider)->getIncidents(school.schoolId)))
                EXPECT_NE(i.id(), id);

            // What the sync worker sends: the payload as it stands, under the device's id.
            const QJsonObject payload = QJsonDocument::fromJson(op.payloadJson->toUtf8()).object();
            EXPECT_EQ(QStringList(payload.keys()), kIncidentKeys);
            // Has to follow the list check above, because from here on the backend knows the
            // report. The unchanged payload being accepted shows that its columns fit the table.
            runTask(online.client().from("incidents").insert(payload).execute());
            EXPECT_EQ(serviceSelect(QStringLiteral("incidents?id=eq.") + id).size(), 1);
            break;
        }
        case Backend::Refused:
            // Must stop the test when nothing was thrown: rethrowing a null exception_ptr is
            // undefined behaviour.
            ASSERT_TRUE(failure);
            EXPECT_THROW(std::rethrow_exception(failure), platform::core::BackendError);
            EXPECT_TRUE(stored.isEmpty());
            // After a refusal only the local table keeps the report; it is neither cached as an
            // entity nor queued for sending.
            EXPECT_FALSE(schoolBucket.has_value());
            EXPECT_FALSE(childBucket.has_value());
            EXPECT_EQ(ops.size(), pendingBefore);
            EXPECT_TRUE(log.lines().isEmpty());
            break;
        }
    }
}

TEST(IncidentsRepository, ListIsCachedAndAnsweredOffline)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("teacher"));
    const QString child = addChild(school.schoolId, school.classId, std::nullopt, QStringLiteral("Lulu"), "2021-01-01");
    QStringList ids;
    // Inserted from the oldest to the newest, 1 to 3 January, so the expected list is the exact
    // reverse of the insertion order.
    for (int day = 1; day <= 3; ++day)
        ids << serviceInsert(QStringLiteral("incidents"),
                             {{"school_id", school.schoolId},
                              {"child_id", child},
                              {"occurred_at", QStringLiteral("2026-01-0%1T08:00:00").arg(day)},
                              {"description", "d"},
                              {"action_taken", "a"},
                              {"reported_by", school.staff.id}})
                   .value("id")
                   .toString();
    AppTestScope scope;
    // The online read here also fills the cache from which the offline scope answers later.
    signIn(scope, school.staff);
    QStringList online;
    for (const Incident &i :
         runTask(scope.container().read(incidentsRepositoryProvider)->getIncidents(school.schoolId)))
        online << i.id();
    EXPECT_EQ(online, (QStringList{ids[2], ids[1], ids[0]})) << "latest occurrence first";

    auto offline = offlineScope(scope);
    LogCapture log;
    QStringList cached;
    for (const Incident &i :
         runTask(offline->container().read(incidentsRepositoryProvider)->getIncidents(school.schoolId)))
        cached << i.id();
    // Offline only the set of ids is compared; the latest-first order is checked for the online
    // list alone.
    EXPECT_EQ(sortedIds(cached), sortedIds(ids));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("[Incidents] offline → cache: "));
}
