// One message of a thread (a `messages` row with its sender's resolved name).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class Message {
public:
    struct Fields {
        QString id{};
        QString threadId{};
        QString senderId{};
        QString body{};
        std::optional<QDateTime> readAt{};
        QDateTime createdAt{};
        std::optional<QString> senderName{};
    };

    explicit Message(Fields fields);

    // A row of `messages`; the sender's name comes from senderNames by
    // "sender_id". Instants are converted to local time; a null body is "".
    static Message fromRow(const QJsonObject &row, const QHash<QString, QString> &senderNames,
                           const QString &context = QStringLiteral("messages"));

    const QString &id() const { return f_.id; }
    const QString &threadId() const { return f_.threadId; }
    const QString &senderId() const { return f_.senderId; }
    const QString &body() const { return f_.body; }
    const std::optional<QDateTime> &readAt() const { return f_.readAt; }
    const QDateTime &createdAt() const { return f_.createdAt; }
    const std::optional<QString> &senderName() const { return f_.senderName; }

    // The same values under the names the message screens use.
    const std::optional<QDateTime> &readTime() const { return f_.readAt; }
    const std::optional<QString> &senderDisplayName() const { return f_.senderName; }

    // "HH:mm" today, "d MMM" from seven days back, else weekday and time,
    // with the names of locale.
    QString timeFormatted(const QLocale &locale) const;
    QString timeFormatted(const QLocale &locale, const QDateTime &now) const;

private:
    Fields f_;
};

} // namespace zumbel
