// The school's children: lists and single reads written through to the entity
// cache and answered from it when the backend fails; writes go straight to
// the backend and their failures reach the caller.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/child.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class ChildrenRepository {
public:
    struct NewChild {
        QString schoolId;
        QString classId;
        QString firstName;
        QString lastName;
        QDate dateOfBirth;
        std::optional<QString> gender;
        bool photoConsent = false;
        std::optional<QString> medicalNotes;
        std::optional<QString> dietaryNotes;
    };

    ChildrenRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                       DataWrites writes = {});

    // Active children, first name descending; offline the "school:" scope.
    QCoro::Task<QList<Child>> getChildrenForSchool(QString schoolId);
    // Active children of the class (no class name); offline the "class:" scope.
    QCoro::Task<QList<Child>> getChildrenForClass(QString classId);
    // Offline the cached copy; with none, the backend's failure.
    QCoro::Task<Child> getChild(QString childId);

    // Enrolled today, active.
    // createId: made when its form opened (see DeviceIds).
    QCoro::Task<Child> createChild(NewChild child, QString createId = {});
    // changes: column name to new value, sent as given.
    QCoro::Task<Child> updateChild(QString childId, QJsonObject changes);

private:
    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Creates sent from here whose outcome is not known (see DeviceIds).
    DeviceIds ids_;
};

} // namespace zumbel
