/*
 * Builds a supply request from a row, turning the item text into its enum value on the way.
 * Columns without a field in the record are still read, as a check on their type.
 */
#include "app/data/models/supply_request.h"

#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

SupplyRequest::SupplyRequest(QString id, SupplyItem item, std::optional<QString> customItem,
                             std::optional<QString> notes, QDateTime createdAt)
    : id_(std::move(id)), item_(item), customItem_(std::move(customItem)), notes_(std::move(notes)),
      createdAt_(std::move(createdAt))
{
}

SupplyRequest SupplyRequest::fromMap(const QJsonObject &row)
{
    const JsonReader r(row, QStringLiteral("supply_requests"));
    QString id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("school_id"));
    r.string(QStringLiteral("child_id"));
    const SupplyItem item = supplyItemFromString(r.string(QStringLiteral("item")));
    std::optional<QString> customItem = r.optString(QStringLiteral("custom_item"));
    std::optional<QString> notes = r.optString(QStringLiteral("notes"));
    r.optString(QStringLiteral("requested_by"));
    r.optBoolean(QStringLiteral("is_fulfilled"));
    // The moved values are locals filled earlier, so it does not matter in which order the
    // compiler evaluates these arguments and the last read.
    return SupplyRequest(std::move(id), item, std::move(customItem), std::move(notes),
                         r.instant(QStringLiteral("created_at")));
}

} // namespace zumbel
