// The signed-in user's school row: its name, contact details and settings
// (the operating days among them). Writes reach the backend directly and
// their failures reach the caller.
#pragma once

#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace zumbel {

class SchoolRepository {
public:
    explicit SchoolRepository(platform::backend::BackendClient &client, DataWrites writes = {});

    // changes: column name to new value, sent as given; fails when no row changed.
    QCoro::Task<void> updateSchool(QString schoolId, QJsonObject changes);

private:
    platform::backend::BackendClient *client_;
    DataWrites writes_;
};

} // namespace zumbel
