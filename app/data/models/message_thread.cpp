/*
 * Condenses a thread row and its embedded messages into one list entry. The messages are read
 * first through Message::fromRow, then a single pass finds the newest and counts the unread ones;
 * the others are not kept.
 */
#include "app/data/models/message_thread.h"

#include "app/data/models/record_reading.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::core::JsonReader;

MessageThread::MessageThread(Fields fields) : f_(std::move(fields)) { }

MessageThread MessageThread::fromRow(const QJsonObject &row, const QString &readerId,
                                     const QHash<QString, QString> &senderNames, std::optional<QString> childName)
{
    const QString table = QStringLiteral("message_threads");
    const JsonReader r(row, table);
    Fields f;
    f.id = r.string(QStringLiteral("id"));
    r.string(QStringLiteral("school_id"));
    r.optString(QStringLiteral("child_id"));
    // The substitute covers a null subject; an empty text stays empty.
    f.subject = r.optString(QStringLiteral("subject")).value_or(QStringLiteral("(No subject)"));
    f.isClosed = r.optBoolean(QStringLiteral("is_closed")).value_or(false);
    f.childName = std::move(childName);

    // Adds the sender names to the two arguments embeddedList passes. The map is captured by
    // reference, which is enough because the lambda is used within this call.
    const auto readMessage = [&senderNames](const QJsonObject &m, const QString &context) {
        return Message::fromRow(m, senderNames, context);
    };
    const QList<Message> messages = record_reading::embeddedList<Message>(r, QStringLiteral("messages"), table,
                                                                          readMessage);
    for (const Message &m : messages) {
        // Works for messages in any order; of two with the same instant the earlier in the list
        // stays. No messages leave lastMessage unset.
        if (!f.lastMessage || m.createdAt() > f.lastMessage->createdAt())
            f.lastMessage = m;
        // The reader's own messages do not count, even while the other side has not read them.
        if (m.senderId() != readerId && !m.readAt())
            ++f.unreadCount;
    }
    return MessageThread(std::move(f));
}

} // namespace zumbel
