// A message thread as the thread list shows it (a `message_threads` row with
// its embedded messages).
#pragma once

#include "app/data/models/message.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel {

class MessageThread {
public:
    struct Fields {
        QString id{};
        std::optional<QString> childName{};
        QString subject{};
        std::optional<Message> lastMessage{};
        int unreadCount = 0;
        bool isClosed = false;
    };

    explicit MessageThread(Fields fields);

    // A thread row with its embedded "messages": the newest one becomes
    // lastMessage (its sender named from senderNames), unreadCount counts the
    // unread messages of others than readerId. Requires "school_id" as text
    // and checks "child_id", "subject", "is_closed" and "messages".
    static MessageThread fromRow(const QJsonObject &row, const QString &readerId,
                                 const QHash<QString, QString> &senderNames, std::optional<QString> childName);

    const QString &id() const { return f_.id; }
    const std::optional<QString> &childName() const { return f_.childName; }
    const QString &subject() const { return f_.subject; }
    const std::optional<Message> &lastMessage() const { return f_.lastMessage; }
    int unreadCount() const { return f_.unreadCount; }
    bool isClosed() const { return f_.isClosed; }

    // The same values under the names the message screens use.
    const std::optional<QString> &childDisplayName() const { return f_.childName; }
    const std::optional<Message> &latestMessage() const { return f_.lastMessage; }
    int unreadMessageCount() const { return f_.unreadCount; }

private:
    Fields f_;
};

} // namespace zumbel
