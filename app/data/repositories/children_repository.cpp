/*
 * Reads children through the shared cached reads and writes them directly to the backend. The
 * school list, the class list and the single read share one cache type; the lists are told apart
 * by scope, the single read by the child's id. Ids found by the lists go to the id keeper that
 * createChild uses for its insert. Each write returns a child built from the row the backend
 * answers, and leaves the cache alone.
 */
#include "app/data/repositories/children_repository.h"

#include "app/data/models/record_reading.h"
#include "app/data/repositories/cached_reads.h"
#include "platform/core/date_time.h"

namespace zumbel {

using record_reading::textOrNull;

namespace {

const QString kTable = QStringLiteral("children");
const QString kCacheType = QStringLiteral("children");
const QString kDetailColumns = QStringLiteral("*, child_allergies(*), child_conditions(*)");
// Adds the class name to the detail columns. Rows stored by the class list or by getChild lack
// that part, although they share the cache type.
const QString kSchoolColumns = QStringLiteral("*, child_allergies(*), child_conditions(*), classes(name)");

} // namespace

// The client is held by address and has to outlive this object; the cache is shared, and each read
// is handed its own share.
ChildrenRepository::ChildrenRepository(platform::backend::BackendClient &client,
                                       std::shared_ptr<EntityCacheService> cache, DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

// Only the query filters on is_active. The fallback returns the scope's rows as the cache holds
// them, without checking the flag again.
QCoro::Task<QList<Child>> ChildrenRepository::getChildrenForSchool(QString schoolId)
{
    auto query = client_->from(kTable)
                     .select(kSchoolColumns)
                     .eq(QStringLiteral("school_id"), schoolId)
                     .eq(QStringLiteral("is_active"), true)
                     .order(QStringLiteral("first_name"));
    // The prefix keeps school lists and class lists apart under the one cache type, even if a
    // school and a class had the same id.
    auto read = cached::listThrough<Child>(cache_, std::move(query), kCacheType, QStringLiteral("school:") + schoolId,
                                           QStringLiteral("[Children] getChildrenForSchool offline → cache: "));
    QList<Child> children = co_await std::move(read);
    for (const Child &child : std::as_const(children))
        ids_.seen(child.id());
    co_return children;
}

QCoro::Task<QList<Child>> ChildrenRepository::getChildrenForClass(QString classId)
{
    auto query = client_->from(kTable)
                     .select(kDetailColumns)
                     .eq(QStringLiteral("class_id"), classId)
                     .eq(QStringLiteral("is_active"), true)
                     .order(QStringLiteral("first_name"));
    auto read = cached::listThrough<Child>(cache_, std::move(query), kCacheType, QStringLiteral("class:") + classId,
                                           QStringLiteral("[Children] getChildrenForClass offline → cache: "));
    QList<Child> children = co_await std::move(read);
    // Runs for backend and cached rows alike, because listThrough returns both in the same form.
    for (const Child &child : std::as_const(children))
        ids_.seen(child.id());
    co_return children;
}

// Unlike the lists, this does not filter on is_active, so a child who has left can still be read
// by id. The id serves both as the query's filter and as the cache key.
QCoro::Task<Child> ChildrenRepository::getChild(QString childId)
{
    auto read = cached::oneThrough<Child>(
        cache_, client_->from(kTable).select(kDetailColumns).eq(QStringLiteral("id"), childId), kCacheType, childId,
        QStringLiteral("[Children] getChild offline → cache: "));
    Child child = co_await std::move(read);
    co_return child;
}

QCoro::Task<Child> ChildrenRepository::createChild(NewChild child, QString createId)
{
    const auto reported = writes_.reporting(DataWrite::childAdded);
    // The enrollment date comes from the device's clock, so equal input can give different rows:
    // pressed on 3 May and again on 4 May, they differ only in enrollment_date, the column named
    // to createRow below. is_active must be true for the lists above to return the child.
    const QJsonObject row{
        {QStringLiteral("school_id"), child.schoolId},
        {QStringLiteral("class_id"), child.classId},
        {QStringLiteral("first_name"), child.firstName},
        {QStringLiteral("last_name"), child.lastName},
        {QStringLiteral("date_of_birth"), platform::core::formatDate(child.dateOfBirth)},
        {QStringLiteral("gender"), textOrNull(child.gender)},
        {QStringLiteral("photo_consent"), child.photoConsent},
        {QStringLiteral("enrollment_date"), platform::core::formatDate(QDate::currentDate())},
        {QStringLiteral("is_active"), true},
        {QStringLiteral("medical_notes"), textOrNull(child.medicalNotes)},
        {QStringLiteral("dietary_notes"), textOrNull(child.dietaryNotes)},
    };
    // Pressed again the next day, the child was still enrolled when first pressed.
    auto insert = ids_.createRow(*client_, kTable, createId, row, kDetailColumns, {QStringLiteral("enrollment_date")});
    const QJsonObject created = co_await std::move(insert);
    co_return Child::fromMap(created);
}

QCoro::Task<Child> ChildrenRepository::updateChild(QString childId, QJsonObject changes)
{
    // The presence of the key decides, not its value: class_id together with first_name is
    // reported as childMoved, first_name alone as childSaved. A class_id equal to the present one
    // still counts as a move.
    const auto reported = writes_.reporting(changes.contains(QStringLiteral("class_id")) ? DataWrite::childMoved
                                                                                         : DataWrite::childSaved);
    // Asking for the detail columns gives the returned child the same shape as one from getChild.
    auto update = changedRow(client_->from(kTable).update(changes).eq(QStringLiteral("id"), childId), kDetailColumns);
    const QJsonObject updated = co_await std::move(update);
    co_return Child::fromMap(updated);
}

} // namespace zumbel
