/*
 * Reads classes through the shared cached reads and writes them directly to the backend. Creating
 * a class spans several calls: createClass stores the row and keeps its id unsettled, the form
 * then saves what belongs to it, such as the log configuration, and classComplete settles the id.
 * Called too early, classComplete would end that link while the form still has writes to make. The
 * writes do not touch the cache.
 */
#include "app/data/repositories/classes_repository.h"

#include "app/data/models/record_reading.h"
#include "app/data/repositories/cached_reads.h"

namespace zumbel {

namespace {

const QString kTable = QStringLiteral("classes");
const QString kCacheType = QStringLiteral("classes");
// Only the ids of the embedded children are fetched, which is enough to count them.
const QString kColumns = QStringLiteral("*, children(id)");
// The embedded children counted are the enrolled ones: a withdrawn child
// keeps its class id.
const QString kEnrolled = QStringLiteral("children.is_active");

} // namespace

ClassesRepository::ClassesRepository(platform::backend::BackendClient &client,
                                     std::shared_ptr<EntityCacheService> cache, DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

QCoro::Task<QList<SchoolClass>> ClassesRepository::getClassesForSchool(QString schoolId)
{
    // Two flags are filtered here: is_active on the class row itself, and kEnrolled on the
    // embedded child rows.
    auto query = client_->from(kTable)
                     .select(kColumns)
                     .eq(QStringLiteral("school_id"), schoolId)
                     .eq(QStringLiteral("is_active"), true)
                     .eq(kEnrolled, true)
                     .order(QStringLiteral("name"));
    auto read = cached::listThrough<SchoolClass>(cache_, std::move(query), kCacheType,
                                                 QStringLiteral("school:") + schoolId,
                                                 QStringLiteral("[Classes] getClassesForSchool offline → cache: "));
    QList<SchoolClass> classes = co_await std::move(read);
    for (const SchoolClass &schoolClass : std::as_const(classes))
        ids_.seen(schoolClass.id());
    co_return classes;
}

// The class's own is_active is not filtered, so a deactivated class can still be read by id
// although the list leaves it out.
QCoro::Task<SchoolClass> ClassesRepository::getClass(QString classId)
{
    auto read = cached::oneThrough<SchoolClass>(
        cache_, client_->from(kTable).select(kColumns).eq(QStringLiteral("id"), classId).eq(kEnrolled, true),
        kCacheType, classId, QStringLiteral("[Classes] getClass offline → cache: "));
    SchoolClass schoolClass = co_await std::move(read);
    co_return schoolClass;
}

// Builds the row without an id, because createClass also uses it as the key that goes with the id
// in its calls to ids_.
QJsonObject ClassesRepository::rowOf(const NewClass &schoolClass)
{
    // Capacity is tested for being set, not for being nonzero: 0 is sent as 0, and only an unset
    // capacity becomes null.
    return QJsonObject{
        {QStringLiteral("school_id"), schoolClass.schoolId},
        {QStringLiteral("name"), schoolClass.name},
        {QStringLiteral("color"), schoolClass.color},
        {QStringLiteral("age_group"), record_reading::textOrNull(schoolClass.ageGroup)},
        {QStringLiteral("capacity"),
         schoolClass.capacity ? QJsonValue(*schoolClass.capacity) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("is_active"), true},
    };
}

QCoro::Task<SchoolClass> ClassesRepository::createClass(NewClass schoolClass, QString createId)
{
    const auto reported = writes_.reporting(DataWrite::classSaved);
    // The key stays free of the id, since idFor needs it to give that id; the id is added only to
    // the copy that is sent. The calls to ids_ further down must get this same key, not the row.
    const QJsonObject key = rowOf(schoolClass);
    const QString id = ids_.idFor(createId, kTable, key);
    QJsonObject row = key;
    row.insert(QStringLiteral("id"), id);
    // Filled as the last step of the try block, so once the failure branch below has been passed
    // it holds a value.
    std::optional<OwnRow> created;
    std::exception_ptr failure;
    try {
        auto insert = ids_.storeRow(*client_, kTable, row, kColumns);
        created = co_await std::move(insert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Perhaps stored (its answer lost), it still lacks what its form saves with it.
        ids_.finishedSteps(id, kTable, key, failure, false);
        std::rethrow_exception(failure);
    }
    // Its form saves more with it: continued until classComplete.
    ids_.keepUnsettled(id, kTable, key);
    // An earlier press stored the class and the change to the new values was refused. This is
    // thrown only after keepUnsettled, so the id stays open for another press just as after a
    // plain success.
    if (created->keptEarlier)
        std::rethrow_exception(created->keptEarlier);
    co_return SchoolClass::fromMap(created->row);
}

// Closes what keepUnsettled in createClass left open. It sends no request and takes the id of the
// stored class.
void ClassesRepository::classComplete(const QString &classId)
{
    ids_.settled(classId);
}

QCoro::Task<SchoolClass> ClassesRepository::updateClass(QString classId, QJsonObject changes)
{
    const auto reported = writes_.reporting(DataWrite::classSaved);
    // The kEnrolled filter concerns the child rows in the answer; without it the returned class
    // would count withdrawn children too.
    auto update = changedRow(
        client_->from(kTable).update(changes).eq(QStringLiteral("id"), classId).eq(kEnrolled, true), kColumns);
    const QJsonObject updated = co_await std::move(update);
    co_return SchoolClass::fromMap(updated);
}

// The row stays and only its flag changes, yet it is reported as classDeleted, because
// getClassesForSchool no longer returns the class.
QCoro::Task<void> ClassesRepository::deactivateClass(QString classId)
{
    const auto reported = writes_.reporting(DataWrite::classDeleted);
    auto update = changedRows(client_->from(kTable)
                                  .update(QJsonObject{{QStringLiteral("is_active"), false}})
                                  .eq(QStringLiteral("id"), classId));
    co_await std::move(update);
}

QCoro::Task<void> ClassesRepository::saveLogConfig(ClassLogConfig config)
{
    // The last write of the class's form: the lists read again after it, so a
    // read cut short between the form's writes does not leave them behind.
    const auto reported = writes_.reporting(DataWrite::classSaved);
    // Rows are matched on class_id, so the configuration's map has to carry it: the first save for
    // a class inserts a row, a second one replaces its values.
    auto upsert = client_->from(QStringLiteral("class_daily_log_config"))
                      .upsert(config.toMap(), QStringLiteral("class_id"))
                      .execute();
    co_await std::move(upsert);
}

} // namespace zumbel
