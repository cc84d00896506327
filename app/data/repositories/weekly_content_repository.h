// A class's weekly content: the week of a date read with a copy kept in the
// entity cache for offline use, and a week saved straight to the backend.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/weekly_content.h"
#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class WeeklyContentRepository {
public:
    WeeklyContentRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                            DataWrites writes = {});

    // The week holding date; none when the class has no row for it. Offline,
    // the copy of the week's last online read.
    QCoro::Task<std::optional<WeeklyContent>> getWeeklyContent(QString classId, QDate date);
    // Replaces the class's row of that week; failures reach the caller.
    QCoro::Task<WeeklyContent> saveWeeklyContent(WeeklyContent content);

    // The Monday of the date's week, stepped back by calendar days.
    static QDate weekStart(const QDate &date);
    // "<class id>|<yyyy-MM-dd>".
    static QString cacheIdFor(const QString &classId, const QString &weekStart);

private:
    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
};

} // namespace zumbel
