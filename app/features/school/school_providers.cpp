/*
 * Supplies the school's modules and holidays as two asynchronous providers. Both first ask
 * currentSchoolId() for the school, then query the backend and hand the answer to the decoders of
 * school_modules. Without a school no query is made, and a failed query or a decoding error ends
 * in the fallback value, so watchers need no error case of their own.
 */
#include "app/features/school/school_providers.h"

#include "app/data/repositories/query_rows.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

namespace {

// The first role's school, or none (no user, no roles, or the user failed to load).
QCoro::Task<std::optional<QString>> currentSchoolId(Ref ref)
{
    std::optional<AppUser> user;
    try {
        user = co_await ref.future(currentUserProvider);
    } catch (...) {
        // A user that failed to load is treated like no user, which keeps the error from reaching
        // the two readers.
        co_return std::optional<QString>();
    }
    if (!user)
        co_return std::optional<QString>();
    co_return user->schoolId();
}

QCoro::Task<SchoolModules> readSchoolModules(Ref ref)
{
    const std::optional<QString> schoolId = co_await currentSchoolId(ref);
    if (!schoolId)
        co_return SchoolModules::defaults();
    // The try spans the query and the decoding. One bad flag therefore gives the full defaults,
    // not a half-read mixture.
    try {
        auto *client = ref.read(backendClientProvider);
        auto query = client->from(QStringLiteral("schools"))
                         .select(QStringLiteral("settings"))
                         .eq(QStringLiteral("id"), *schoolId)
                         .maybeSingle()
                         .execute();
        const QJsonValue row = co_await std::move(query);
        // No row for this id does not arrive as an object, so it ends here.
        if (!row.isObject())
            co_return SchoolModules::defaults();
        const QJsonValue settings = row.toObject().value(QStringLiteral("settings"));
        // A null or absent settings value is an ordinary case and gives the same result as
        // defaults().
        if (settings.isNull() || settings.isUndefined())
            co_return SchoolModules::fromSettings(std::nullopt);
        if (!settings.isObject())
            co_return SchoolModules::defaults();
        co_return SchoolModules::fromSettings(settings.toObject());
    } catch (...) {
        co_return SchoolModules::defaults();
    }
}

QCoro::Task<QSet<QString>> readSchoolHolidays(Ref ref)
{
    const std::optional<QString> schoolId = co_await currentSchoolId(ref);
    if (!schoolId)
        co_return QSet<QString>();
    try {
        // Taken when the read runs; a result held over New Year still belongs to the old year.
        const int year = QDate::currentDate().year();
        auto *client = ref.read(backendClientProvider);
        // The two bounds pick every holiday that overlaps the year, not only those inside it. In
        // 2025 a break from 2024-12-23 to 2025-01-06 matches, as it ends after 2025-01-01 and
        // starts before 2025-12-31. Its December days come along in the result, since nothing cuts
        // them off.
        auto query = client->from(QStringLiteral("calendar_events"))
                         .select(QStringLiteral("start_date, end_date"))
                         .eq(QStringLiteral("school_id"), *schoolId)
                         .eq(QStringLiteral("event_type"), QStringLiteral("holiday"))
                         .gte(QStringLiteral("end_date"), QStringLiteral("%1-01-01").arg(year))
                         .lte(QStringLiteral("start_date"), QStringLiteral("%1-12-31").arg(year))
                         .execute();
        const QJsonValue rows = co_await std::move(query);
        // Decoded all or nothing: a single unreadable row throws and leaves the set empty.
        co_return holidayDayKeys(rowsOf(rows));
    } catch (...) {
        co_return QSet<QString>();
    }
}

} // namespace

// A const at namespace scope is private to its file by default; the extern declarations in the
// included header make these two visible to others.
const FutureProvider<SchoolModules> schoolModulesProvider(&readSchoolModules, Lifetime::AutoDispose);
const FutureProvider<QSet<QString>> schoolHolidaysProvider(&readSchoolHolidays, Lifetime::AutoDispose);

} // namespace zumbel
