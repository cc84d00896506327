// A request sent home for a child's supplies (a `supply_requests` row).
#pragma once

#include "app/data/models/daily_log_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class SupplyRequest {
public:
    SupplyRequest(QString id, SupplyItem item, std::optional<QString> customItem, std::optional<QString> notes,
                  QDateTime createdAt);

    // Also requires "school_id" and "child_id" as text, "requested_by" as text or
    // null and "is_fulfilled" as a boolean or null.
    static SupplyRequest fromMap(const QJsonObject &row);

    const QString &id() const { return id_; }
    SupplyItem item() const { return item_; }
    const std::optional<QString> &customItem() const { return customItem_; }
    const std::optional<QString> &notes() const { return notes_; }
    // In local time.
    const QDateTime &createdAt() const { return createdAt_; }

private:
    QString id_;
    SupplyItem item_;
    std::optional<QString> customItem_;
    std::optional<QString> notes_;
    QDateTime createdAt_;
};

} // namespace zumbel
