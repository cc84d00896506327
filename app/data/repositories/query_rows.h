// Reading a list answer from the backend: rows come as a JSON array, and
// anything else is a decode failure rather than an empty list.
#pragma once

#include "platform/backend/query_builder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace zumbel {

// answer's rows; throws DecodeError when it is not an array.
QJsonArray rowsOf(const QJsonValue &answer);

// Runs query and answers its rows (see rowsOf).
QCoro::Task<QJsonArray> fetchRows(platform::backend::QueryBuilder query);

// Runs an update or delete that names the rows it means to change, and asks
// for their columns back: a backend whose row rules leave the rows out of
// reach changes nothing and says nothing, so no row back throws WriteRefused.
QCoro::Task<QJsonArray> changedRows(platform::backend::QueryBuilder query, QString columns = QStringLiteral("id"));
// The one changed row; none throws WriteRefused.
QCoro::Task<QJsonObject> changedRow(platform::backend::QueryBuilder query, QString columns = QStringLiteral("*"));

} // namespace zumbel
