// A child's supply requests: the open ones, sending new ones home, and
// marking one fulfilled. Nothing is cached; failures reach the caller.
#pragma once

#include "app/data/models/supply_request.h"
#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel {

class SupplyRequestsRepository {
public:
    // One request to send; id made on this device, kept for a press again.
    struct NewRequest {
        QString id;
        SupplyItem item = SupplyItem::nappies;
        std::optional<QString> customItem;
        std::optional<QString> notes;
    };

    explicit SupplyRequestsRepository(platform::backend::BackendClient &client, DataWrites writes = {});

    // Not yet fulfilled, oldest first.
    QCoro::Task<QList<SupplyRequest>> getOpenRequests(QString childId);
    // Sent together, requested by the signed-in user. A request already
    // stored under its id (an earlier press whose answer was lost) counts
    // as sent. replaced: ids an earlier press of the same form sent with
    // what the user has changed or left out since; those stored are closed
    // (only the fulfilled mark may change on a stored request), so that what
    // was pressed last is what stays open.
    QCoro::Task<void> sendRequests(QString schoolId, QString childId, QList<NewRequest> requests,
                                   QStringList replaced = {});
    // Fails when no row changed.
    QCoro::Task<void> markFulfilled(QString requestId);

private:
    QCoro::Task<void> closeReplaced(QStringList ids);

    platform::backend::BackendClient *client_;
    DataWrites writes_;
};

} // namespace zumbel
