// One potty visit of a child's day (a `potty_entries` row); only its id is kept.
#pragma once

#include <QJsonObject>
#include <QString>

namespace zumbel {

class PottyEntry {
public:
    explicit PottyEntry(QString id);

    // Also requires "child_id", "daily_log_id", "entry_time" (an instant) and
    // "potty_type" as text, and "notes" as text or null.
    static PottyEntry fromMap(const QJsonObject &row, const QString &context = QStringLiteral("potty_entries"));

    const QString &id() const { return id_; }

private:
    QString id_;
};

} // namespace zumbel
