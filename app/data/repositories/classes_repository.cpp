#include "app/data/repositories/classes_repository.h"

#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

namespace zumbel {

using platform::core::debugLog;
using platform::core::errorText;

namespace {

const QString kTable = QStringLiteral("classes");
const QString kCacheType = QStringLiteral("classes");
const QString kColumns = QStringLiteral("*, children(id)");

} // namespace

ClassesRepository::ClassesRepository(platform::backend::BackendClient &client,
                                     std::shared_ptr<EntityCacheService> cache)
    : client_(&client), cache_(std::move(cache))
{
}

QCoro::Task<QList<SchoolClass>> ClassesRepository::getClassesForSchool(QString schoolId)
{
    const QString scope = QStringLiteral("school:") + schoolId;
    std::exception_ptr failure;
    try {
        auto read = client_->from(kTable)
                        .select(kColumns)
                        .eq(QStringLiteral("school_id"), schoolId)
                        .eq(QStringLiteral("is_active"), true)
                        .order(QStringLiteral("name"))
                        .execute();
        const QJsonArray rows = (co_await std::move(read)).toArray();
        auto put = cache_->putMany(kCacheType, rows, &EntityCacheService::idField, scope);
        co_await std::move(put);
        QList<SchoolClass> classes;
        classes.reserve(rows.size());
        for (const QJsonValue &row : rows)
            classes.append(SchoolClass::fromMap(row.toObject()));
        co_return classes;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Classes] getClassesForSchool offline → cache: ") + errorText(failure));
    auto list = cache_->list(kCacheType, scope);
    const QList<QJsonObject> cached = co_await std::move(list);
    QList<SchoolClass> classes;
    classes.reserve(cached.size());
    for (const QJsonObject &row : cached)
        classes.append(SchoolClass::fromMap(row));
    co_return classes;
}

QCoro::Task<SchoolClass> ClassesRepository::getClass(QString classId)
{
    std::exception_ptr failure;
    try {
        auto read = client_->from(kTable).select(kColumns).eq(QStringLiteral("id"), classId).single().execute();
        const QJsonObject row = (co_await std::move(read)).toObject();
        auto put = cache_->put(kCacheType, classId, row);
        co_await std::move(put);
        co_return SchoolClass::fromMap(row);
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Classes] getClass offline → cache: ") + errorText(failure));
    auto get = cache_->get(kCacheType, classId);
    const std::optional<QJsonObject> cached = co_await std::move(get);
    if (!cached)
        std::rethrow_exception(failure);
    co_return SchoolClass::fromMap(*cached);
}

QCoro::Task<SchoolClass> ClassesRepository::createClass(NewClass schoolClass)
{
    const QJsonObject row{
        {QStringLiteral("school_id"), schoolClass.schoolId},
        {QStringLiteral("name"), schoolClass.name},
        {QStringLiteral("color"), schoolClass.color},
        {QStringLiteral("age_group"),
         schoolClass.ageGroup ? QJsonValue(*schoolClass.ageGroup) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("capacity"),
         schoolClass.capacity ? QJsonValue(*schoolClass.capacity) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("is_active"), true},
    };
    auto insert = client_->from(kTable).insert(row).select(kColumns).single().execute();
    const QJsonValue created = co_await std::move(insert);
    co_return SchoolClass::fromMap(created.toObject());
}

QCoro::Task<SchoolClass> ClassesRepository::updateClass(QString classId, QJsonObject changes)
{
    auto update =
        client_->from(kTable).update(changes).eq(QStringLiteral("id"), classId).select(kColumns).single().execute();
    const QJsonValue updated = co_await std::move(update);
    co_return SchoolClass::fromMap(updated.toObject());
}

} // namespace zumbel
