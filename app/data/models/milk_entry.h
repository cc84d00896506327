// One bottle of a child's day (a `milk_entries` row).
#pragma once

#include "app/data/models/daily_log_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class MilkEntry {
public:
    MilkEntry(QString id, QDateTime entryTime, std::optional<int> amountMl, MilkSource source,
              std::optional<QString> notes);

    // Also requires "child_id" and "daily_log_id" as text, and "milk_type" as text or null.
    static MilkEntry fromMap(const QJsonObject &row, const QString &context = QStringLiteral("milk_entries"));

    const QString &id() const { return id_; }
    const QDateTime &entryTime() const { return entryTime_; }
    const std::optional<int> &amountMl() const { return amountMl_; }
    MilkSource source() const { return source_; }
    const std::optional<QString> &notes() const { return notes_; }

private:
    QString id_;
    QDateTime entryTime_;
    std::optional<int> amountMl_;
    MilkSource source_;
    std::optional<QString> notes_;
};

} // namespace zumbel
