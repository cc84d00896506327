// A write of a child's day that lays its fields only where the stored values
// are still those this device's edit started from, so that a value another
// device stored after the edit was made stays. The same requests go out at
// once and from the queue; queued, the payload carries what it waits for.
#pragma once

#include "platform/backend/query_builder.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace zumbel {

namespace platform::backend {
class BackendClient;
}

// The queued payload of such a write: its fields, the day's identity
// included, and the stored values it waits for (null: none).
QJsonObject withStoredCondition(QJsonObject fields, const QJsonObject &expected);
// Takes the stored values a queued payload waits for out of it; none for a
// payload laid whatever is stored, as every one queued before there were
// such writes.
std::optional<QJsonObject> takeStoredCondition(QJsonObject &payload);

// Sends one request and answers its body.
using SendQuery = std::function<QCoro::Task<QJsonValue>(platform::backend::QueryBuilder)>;

// Lays fields (child_id, school_id, class_id, log_date and the fields to lay)
// on the child's day where the stored values still equal expected. A day
// without a row holds none: when every expected value is none, a missing day
// is made with the fields. Answers the row laid or made, with columns; none
// when the stored values differed and nothing was laid, or when the answer
// could not be read. Failures of send reach the caller; after one that may
// have lost the answer of a write that landed, the day is read back (columns
// must name the fields) and, holding every field, answered as laid.
QCoro::Task<std::optional<QJsonObject>> layOverStored(platform::backend::BackendClient &client, QJsonObject fields,
                                                      QJsonObject expected, QString columns, SendQuery send);

} // namespace zumbel
