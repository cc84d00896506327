// One nap of a child's day (a `sleep_entries` row); no end while it runs.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class SleepEntry {
public:
    SleepEntry(QString id, QDateTime sleepStart, std::optional<QDateTime> sleepEnd, std::optional<QString> notes);

    // Also requires "child_id" and "daily_log_id" as text.
    static SleepEntry fromMap(const QJsonObject &row, const QString &context = QStringLiteral("sleep_entries"));

    const QString &id() const { return id_; }
    const QDateTime &sleepStart() const { return sleepStart_; }
    const std::optional<QDateTime> &sleepEnd() const { return sleepEnd_; }
    const std::optional<QString> &notes() const { return notes_; }

private:
    QString id_;
    QDateTime sleepStart_;
    std::optional<QDateTime> sleepEnd_;
    std::optional<QString> notes_;
};

} // namespace zumbel
