// The school's classes: the list and single reads written through to the
// entity cache and answered from it when the backend fails; writes go
// straight to the backend and their failures reach the caller.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/class_log_config.h"
#include "app/data/models/school_class.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class ClassesRepository {
public:
    struct NewClass {
        QString schoolId;
        QString name;
        QString color; // "#RRGGBB"
        std::optional<QString> ageGroup;
        std::optional<int> capacity;
    };

    ClassesRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                      DataWrites writes = {});

    // Active classes with their child rows, name descending; offline the
    // "school:" scope.
    QCoro::Task<QList<SchoolClass>> getClassesForSchool(QString schoolId);
    // Offline the cached copy; with none, the backend's failure.
    QCoro::Task<SchoolClass> getClass(QString classId);

    // createId: made when its form opened (see DeviceIds). Pressed again, it
    // answers the class an earlier press stored instead of making another,
    // changed to what was pressed; where that change is refused, it throws
    // StoredWithEarlierValues with the class as stored.
    QCoro::Task<SchoolClass> createClass(NewClass schoolClass, QString createId = {});
    // The class and whatever its form saves with it are stored: a form opened
    // anew with the same fields makes a new class.
    void classComplete(const QString &classId);
    // changes: column name to new value, sent as given.
    QCoro::Task<SchoolClass> updateClass(QString classId, QJsonObject changes);
    // Only the row's flag: the children keep the class id they have.
    QCoro::Task<void> deactivateClass(QString classId);
    // Creates or replaces the class's daily-log sections (one row per class).
    QCoro::Task<void> saveLogConfig(ClassLogConfig config);

private:
    static QJsonObject rowOf(const NewClass &schoolClass);

    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Classes created here whose outcome is not known.
    DeviceIds ids_;
};

} // namespace zumbel
