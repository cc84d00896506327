// An announcement to the school or one class (an `announcements` row).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zumbel {

class Announcement {
public:
    struct Fields {
        QString id{};
        std::optional<QString> classId{}; // none: the whole school
        QString title{};
        QString body{};
        bool isUrgent = false;
        std::optional<QDateTime> sentAt{};
        std::optional<QString> createdByName{};
        QDateTime createdAt{};
        QStringList photoKeys{}; // ids of `photos` rows
    };

    explicit Announcement(Fields fields);

    // Also requires "school_id" and "created_by" as text, and "scheduled_at",
    // when not null, as a date-and-time text.
    static Announcement fromMap(const QJsonObject &row);

    const QString &id() const { return f_.id; }
    const std::optional<QString> &classId() const { return f_.classId; }
    const QString &title() const { return f_.title; }
    const QString &body() const { return f_.body; }
    bool isUrgent() const { return f_.isUrgent; }
    const std::optional<QDateTime> &sentAt() const { return f_.sentAt; }
    const std::optional<QString> &createdByName() const { return f_.createdByName; }
    const QDateTime &createdAt() const { return f_.createdAt; }
    const QStringList &photoKeys() const { return f_.photoKeys; }

    bool hasPhotos() const { return !f_.photoKeys.isEmpty(); }

    // The same values under the names the announcement screens use.
    bool urgent() const { return f_.isUrgent; }
    const std::optional<QString> &authorName() const { return f_.createdByName; }
    const QStringList &photoIds() const { return f_.photoKeys; }

private:
    Fields f_;
};

} // namespace zumbel
