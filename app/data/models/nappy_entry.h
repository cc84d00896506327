// One nappy change of a child's day (a `nappy_entries` row).
#pragma once

#include "app/data/models/daily_log_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class NappyEntry {
public:
    NappyEntry(QString id, QDateTime entryTime, NappyType type, std::optional<QString> notes);

    // Also requires "child_id" and "daily_log_id" as text; "nappy_type" is required text.
    static NappyEntry fromMap(const QJsonObject &row, const QString &context = QStringLiteral("nappy_entries"));

    const QString &id() const { return id_; }
    const QDateTime &entryTime() const { return entryTime_; }
    NappyType type() const { return type_; }
    const std::optional<QString> &notes() const { return notes_; }

private:
    QString id_;
    QDateTime entryTime_;
    NappyType type_;
    std::optional<QString> notes_;
};

} // namespace zumbel
