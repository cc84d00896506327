// The signed-in user's school row: its name, contact details and settings
// (the operating days among them). Writes reach the backend directly and
// their failures reach the caller.
#pragma once

#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zumbel {

class SchoolRepository {
public:
    explicit SchoolRepository(platform::backend::BackendClient &client, DataWrites writes = {});

    // changes: column name to new value, sent as given; fails when no row changed.
    QCoro::Task<void> updateSchool(QString schoolId, QJsonObject changes);
    // Writes one key of the settings, leaving the others as stored (another
    // administrator may have changed them); answers the stored settings and
    // fails when no row changed.
    QCoro::Task<QJsonObject> updateSetting(QString schoolId, QString key, QJsonValue value);

private:
    platform::backend::BackendClient *client_;
    DataWrites writes_;
};

} // namespace zumbel
