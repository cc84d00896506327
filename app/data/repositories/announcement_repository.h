// A school's announcements: read with write-through to the entity cache and
// answered from it offline; created and deleted directly on the backend.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/announcement.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zumbel {

class AnnouncementsRepository {
public:
    AnnouncementsRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                            DataWrites writes = {});

    // Newest first, at most 50.
    QCoro::Task<QList<Announcement>> getAnnouncements(QString schoolId);
    // classId none: the whole school. Sent now; photo ids only when there are
    // any. createId: made when its form opened (see DeviceIds).
    QCoro::Task<Announcement> createAnnouncement(QString schoolId, std::optional<QString> classId, QString title,
                                                 QString body, bool isUrgent, QString createdBy,
                                                 std::optional<QStringList> photoIds = std::nullopt,
                                                 QString createId = {});
    QCoro::Task<void> deleteAnnouncement(QString announcementId);

private:
    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Creates sent from here whose outcome is not known (see DeviceIds).
    DeviceIds ids_;
};

} // namespace zumbel
