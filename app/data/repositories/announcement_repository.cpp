/*
 * Reads a school's announcements through the shared cache helper and sends creates and deletes
 * straight to the backend. Reads and creates meet in ids_: a read reports the ids it got, and a
 * create sends its row through the same object, so both should go through one repository instance.
 * The client is held as a plain pointer and must outlive the repository, while the cache is
 * shared.
 */
#include "app/data/repositories/announcement_repository.h"

#include "app/data/models/record_reading.h"
#include "app/data/repositories/cached_reads.h"
#include "platform/core/date_time.h"

#include <QJsonArray>

namespace zumbel {

using platform::backend::BackendClient;

namespace {

// Serves as the table name in queries and as the type name given to the cache helper.
const QString kAnnouncements = QStringLiteral("announcements");

// Keeps schools apart in the cache: id "s1" gives the scope "school:s1".
QString schoolScope(const QString &id)
{
    return QStringLiteral("school:") + id;
}

} // namespace

AnnouncementsRepository::AnnouncementsRepository(BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                                                 DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

QCoro::Task<QList<Announcement>> AnnouncementsRepository::getAnnouncements(QString schoolId)
{
    auto query = client_->from(kAnnouncements)
                     .select(QStringLiteral("id, school_id, class_id, title, body, is_urgent, scheduled_at, sent_at, "
                                            "created_by, created_at, photo_keys"))
                     .eq(QStringLiteral("school_id"), schoolId)
                     .order(QStringLiteral("created_at"))
                     .limit(50);
    // The limit of 50 is given to the query and to the helper; change both together.
    auto read = cached::listThrough<Announcement>(cache_, std::move(query), kAnnouncements, schoolScope(schoolId),
                                                  QStringLiteral("[Announcements] offline → cache: "), 50);
    QList<Announcement> announcements = co_await std::move(read);
    // Tells ids_ which announcements are known to exist. as_const keeps the loop from detaching
    // the implicitly shared list.
    for (const Announcement &announcement : std::as_const(announcements))
        ids_.seen(announcement.id());
    co_return announcements;
}

QCoro::Task<Announcement> AnnouncementsRepository::createAnnouncement(QString schoolId, std::optional<QString> classId,
                                                                      QString title, QString body, bool isUrgent,
                                                                      QString createdBy,
                                                                      std::optional<QStringList> photoIds,
                                                                      QString createId)
{
    // Stays alive until the coroutine ends, so across the request and the parsing of its reply.
    const auto reported = writes_.reporting(DataWrite::announcementCreated);
    // Class and schedule go out as JSON null when there is none; a default QJsonValue is null.
    const QJsonObject row{{QStringLiteral("school_id"), schoolId},
                          {QStringLiteral("class_id"), record_reading::textOrNull(classId)},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("is_urgent"), isUrgent},
                          {QStringLiteral("scheduled_at"), QJsonValue()},
                          {QStringLiteral("created_by"), createdBy},
                          {QStringLiteral("sent_at"), platform::core::formatInstant(QDateTime::currentDateTime())},
                          // Sent when empty too: photos removed between presses are a change.
                          {QStringLiteral("photo_keys"), QJsonArray::fromStringList(photoIds.value_or(QStringList()))}};
    // The time it was sent changes from one press to the next; the record does not.
    auto insert = ids_.createRow(*client_, kAnnouncements, createId, row, QStringLiteral("*"),
                                 {QStringLiteral("sent_at")});
    // The result is built from the row the insert returns, not from the arguments.
    const QJsonObject stored = co_await std::move(insert);
    co_return Announcement::fromMap(stored);
}

QCoro::Task<void> AnnouncementsRepository::deleteAnnouncement(QString announcementId)
{
    const auto reported = writes_.reporting(DataWrite::announcementDeleted);
    // The id filter is what confines the delete to one announcement.
    auto remove = client_->from(kAnnouncements).remove().eq(QStringLiteral("id"), announcementId).execute();
    co_await std::move(remove);
}

} // namespace zumbel
