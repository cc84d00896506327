#include "app/data/repositories/announcement_repository.h"

#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QJsonArray>

namespace zumbel {

using platform::backend::BackendClient;
using platform::core::debugLog;
using platform::core::DecodeError;
using platform::core::errorText;

namespace {

const QString kAnnouncements = QStringLiteral("announcements");

QString schoolScope(const QString &id) { return QStringLiteral("school:") + id; }

} // namespace

AnnouncementsRepository::AnnouncementsRepository(BackendClient &client, std::shared_ptr<EntityCacheService> cache)
    : client_(&client), cache_(std::move(cache))
{
}

QCoro::Task<QList<Announcement>> AnnouncementsRepository::getAnnouncements(QString schoolId)
{
    std::exception_ptr failure;
    try {
        auto online = getAnnouncementsOnline(schoolId);
        QList<Announcement> announcements = co_await std::move(online);
        co_return announcements;
    } catch (...) {
        failure = std::current_exception();
    }
    debugLog(QStringLiteral("[Announcements] offline → cache: ") + errorText(failure));
    auto listed = cache_->list(kAnnouncements, schoolScope(schoolId), 50);
    const QList<QJsonObject> documents = co_await std::move(listed);
    QList<Announcement> announcements;
    for (const QJsonObject &document : documents)
        announcements.append(Announcement::fromMap(document));
    co_return announcements;
}

QCoro::Task<QList<Announcement>> AnnouncementsRepository::getAnnouncementsOnline(QString schoolId)
{
    auto read = client_->from(kAnnouncements)
                    .select(QStringLiteral("id, school_id, class_id, title, body, is_urgent, scheduled_at, sent_at, "
                                           "created_by, created_at, photo_keys"))
                    .eq(QStringLiteral("school_id"), schoolId)
                    .order(QStringLiteral("created_at"))
                    .limit(50)
                    .execute();
    const QJsonValue value = co_await std::move(read);
    if (!value.isArray())
        throw DecodeError(kAnnouncements, QStringLiteral("expected a list of rows"));
    const QJsonArray rows = value.toArray();
    auto write = cache_->putMany(kAnnouncements, rows, &EntityCacheService::idField, schoolScope(schoolId));
    co_await std::move(write);
    QList<Announcement> announcements;
    for (const QJsonValue &row : rows)
        announcements.append(Announcement::fromMap(row.toObject()));
    co_return announcements;
}

QCoro::Task<Announcement> AnnouncementsRepository::createAnnouncement(QString schoolId, std::optional<QString> classId,
                                                                      QString title, QString body, bool isUrgent,
                                                                      QString createdBy,
                                                                      std::optional<QStringList> photoIds)
{
    QJsonObject row{{QStringLiteral("school_id"), schoolId},
                    {QStringLiteral("class_id"), classId ? QJsonValue(*classId) : QJsonValue()},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("body"), body},
                    {QStringLiteral("is_urgent"), isUrgent},
                    {QStringLiteral("scheduled_at"), QJsonValue()},
                    {QStringLiteral("created_by"), createdBy},
                    {QStringLiteral("sent_at"), platform::core::formatLocalInstant(QDateTime::currentDateTime())}};
    if (photoIds && !photoIds->isEmpty())
        row.insert(QStringLiteral("photo_keys"), QJsonArray::fromStringList(*photoIds));
    auto insert = client_->from(kAnnouncements).insert(row).select().single().execute();
    const QJsonValue stored = co_await std::move(insert);
    co_return Announcement::fromMap(stored.toObject());
}

QCoro::Task<void> AnnouncementsRepository::deleteAnnouncement(QString announcementId)
{
    auto remove = client_->from(kAnnouncements).remove().eq(QStringLiteral("id"), announcementId).execute();
    co_await std::move(remove);
}

} // namespace zumbel
