// Reading a list answer from the backend: rows come as a JSON array, and
// anything else is a decode failure rather than an empty list.
#pragma once

#include "platform/backend/query_builder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>

namespace zumbel {

// answer's rows; throws DecodeError when it is not an array.
QJsonArray rowsOf(const QJsonValue &answer);

// Runs query and answers its rows (see rowsOf).
QCoro::Task<QJsonArray> fetchRows(platform::backend::QueryBuilder query);

} // namespace zumbel
