/*
 * Supplies the staff and school repositories and the reads behind the administration screens. Four
 * list readers only build their query and bucket name, then hand both to one shared routine that
 * fetches, refills the bucket, or falls back to it. The school detail follows the same pattern for
 * a single cached entry, after waiting for the signed-in user. Because the fallback turns a failed
 * fetch into a normal answer, a screen cannot tell from the result that it is showing stored rows;
 * only the debug line says so.
 */
#include "app/features/admin/admin_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/db/database_providers.h"
#include "app/data/repositories/query_rows.h"
#include "app/features/auth/auth_providers.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QJsonArray>

namespace zumbel {

using namespace platform::state;
using platform::backend::BackendClient;
using platform::backend::QueryBuilder;

// The repository keeps only the address of the client it is given here, so that client must stay
// alive as long as the repository is used.
const Provider<std::shared_ptr<StaffRepository>> staffRepositoryProvider([](Ref ref) {
    return std::make_shared<StaffRepository>(*ref.watch(backendClientProvider), ref.read(dataWritesProvider));
});

const Provider<std::shared_ptr<SchoolRepository>> schoolRepositoryProvider([](Ref ref) {
    return std::make_shared<SchoolRepository>(*ref.watch(backendClientProvider), ref.read(dataWritesProvider));
});

namespace {

// The rows of query in place of the bucket's copy; on any failure the line
// and the bucket's copy as the cache lists it.
QCoro::Task<QList<QJsonObject>> readThroughBucket(std::shared_ptr<EntityCacheService> cache, QueryBuilder query,
                                                  QString bucket, QString offlineLine)
{
    // The failure leaves the try as a pointer because the cache has to be awaited afterwards, and
    // a catch handler cannot contain co_await.
    std::exception_ptr failure;
    try {
        auto read = fetchRows(std::move(query));
        const QJsonArray rows = co_await std::move(read);
        // The bucket is cleared only after the rows have arrived, so a failed fetch leaves the old
        // copy to fall back on. Without the clear, rows that no longer match the query, such as a
        // code used since, would linger and show up again offline. It also means a bucket must
        // serve one query only: a second list stored under the same name would be wiped.
        auto clearing = cache->clear(bucket);
        co_await std::move(clearing);
        auto putting = cache->putMany(bucket, rows, &EntityCacheService::idField);
        co_await std::move(putting);
        QList<QJsonObject> list;
        for (const QJsonValue &row : rows)
            list << row.toObject();
        co_return list;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::core::debugLog(offlineLine + platform::core::errorText(failure));
    // Not guarded: if the cache cannot be listed either, that error is what the caller gets. A
    // bucket with no rows gives an empty list, not an error.
    auto listing = cache->list(bucket);
    QList<QJsonObject> cached = co_await std::move(listing);
    co_return cached;
}

QCoro::Task<QList<QJsonObject>> readStaffInvites(Ref ref, QString schoolId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // Expiry is compared once, with this device's clock at the moment of the query. The bucket is
    // listed without repeating the filter, so offline it answers the rows that were open at the
    // last successful read.
    QueryBuilder query = client->from(QStringLiteral("staff_invite_codes"))
                             .select()
                             .eq(QStringLiteral("school_id"), schoolId)
                             .eq(QStringLiteral("is_used"), false)
                             .gt(QStringLiteral("expires_at"),
                                 platform::core::formatInstant(QDateTime::currentDateTime()))
                             .order(QStringLiteral("created_at"))
                             .limit(50);
    // The school id is part of the bucket name, so school s1 uses staff_invites_s1 and refreshing
    // one school leaves another's copy alone.
    auto read = readThroughBucket(cache, std::move(query), QStringLiteral("staff_invites_") + schoolId,
                                  QStringLiteral("[StaffInvites] offline → cache: "));
    co_return co_await std::move(read);
}

QCoro::Task<QList<QJsonObject>> readStaffRoles(Ref ref, QString schoolId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // The name after the exclamation mark picks the foreign key by which the profile is joined.
    // Name and picture arrive nested in each role row and are cached with it, so the list needs no
    // second request and can show them offline. There is no is_active filter, so a deactivated
    // role stays in the list, where it can be activated again.
    QueryBuilder query = client->from(QStringLiteral("user_roles"))
                             .select(QStringLiteral(
                                 "id, role, class_id, is_active, user_id, "
                                 "user_profiles!user_roles_user_id_fkey_profiles(full_name, avatar_url)"))
                             .eq(QStringLiteral("school_id"), schoolId)
                             .neq(QStringLiteral("role"), QStringLiteral("parent"))
                             .order(QStringLiteral("role"));
    auto read = readThroughBucket(cache, std::move(query), QStringLiteral("staff_roles_") + schoolId,
                                  QStringLiteral("[StaffRoles] offline → cache: "));
    co_return co_await std::move(read);
}

QCoro::Task<QList<QJsonObject>> readInviteCodes(Ref ref, QString schoolId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // The child's names are embedded in the code's row and so are stored in the bucket too. Unlike
    // the staff invites, there is no comparison with expires_at here.
    QueryBuilder query = client->from(QStringLiteral("child_invite_codes"))
                             .select(QStringLiteral("*, children(first_name, last_name)"))
                             .eq(QStringLiteral("school_id"), schoolId)
                             .eq(QStringLiteral("is_used"), false)
                             .order(QStringLiteral("created_at"))
                             .limit(200);
    auto read = readThroughBucket(cache, std::move(query), QStringLiteral("invite_codes_") + schoolId,
                                  QStringLiteral("[InviteCodes] offline → cache: "));
    co_return co_await std::move(read);
}

QCoro::Task<QList<QJsonObject>> readAuditLog(Ref ref, QString schoolId)
{
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    // The limit also bounds the stored copy: since the bucket is cleared before each refill, it
    // holds no more than the 200 rows of the last read instead of growing with the log.
    QueryBuilder query = client->from(QStringLiteral("audit_log"))
                             .select(
                                 QStringLiteral("id, table_name, action, user_email, created_at, new_data, old_data"))
                             .eq(QStringLiteral("school_id"), schoolId)
                             .order(QStringLiteral("created_at"))
                             .limit(200);
    auto read = readThroughBucket(cache, std::move(query), QStringLiteral("audit_") + schoolId,
                                  QStringLiteral("[AuditLog] offline → cache: "));
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QJsonObject>> readSchoolDetail(Ref ref)
{
    // Awaited outside the try, so a failure to find out who is signed in reaches the caller
    // instead of being answered from the cache.
    const std::optional<AppUser> user = co_await ref.future(currentUserProvider);
    // Without a user or a role there is no school to look up; the answer is none, and neither
    // backend nor cache is asked.
    if (!user || !user->hasRole())
        co_return std::nullopt;
    const QString schoolId = user->schoolId().value_or(QString());
    auto cache = ref.watch(entityCacheServiceProvider);
    BackendClient *client = ref.read(backendClientProvider);
    std::exception_ptr failure;
    try {
        // single() expects exactly one row, so a school the backend does not return ends in the
        // catch and is answered from the cache, not as none.
        auto read =
            client->from(QStringLiteral("schools")).select().eq(QStringLiteral("id"), schoolId).single().execute();
        const QJsonObject row = (co_await std::move(read)).toObject();
        // One entry under the school's id is written, with no clearing as in the lists. The
        // fallback reads the same type and id, so one school's copy cannot answer for another; if
        // nothing was stored yet, the result is none.
        auto putting = cache->put(QStringLiteral("schools"), schoolId, row);
        co_await std::move(putting);
        co_return row;
    } catch (...) {
        failure = std::current_exception();
    }
    platform::core::debugLog(QStringLiteral("[SchoolDetail] offline → cache: ") + platform::core::errorText(failure));
    auto getting = cache->get(QStringLiteral("schools"), schoolId);
    co_return co_await std::move(getting);
}

} // namespace

// The string key of each family is passed to its reader as schoolId, so every school has its own
// result.
const FutureProviderFamily<QList<QJsonObject>, QString> staffInvitesProvider(&readStaffInvites);
const FutureProviderFamily<QList<QJsonObject>, QString> staffRolesProvider(&readStaffRoles);
const FutureProviderFamily<QList<QJsonObject>, QString> inviteCodesProvider(&readInviteCodes);
const FutureProviderFamily<QList<QJsonObject>, QString> auditLogProvider(&readAuditLog);
// This one takes no key, because the reader gets the school from the signed-in user. AutoDispose
// sets it apart from the lists above, which keep their results.
const FutureProvider<std::optional<QJsonObject>> schoolDetailProvider(&readSchoolDetail, Lifetime::AutoDispose);

} // namespace zumbel
