// The messages of one thread, oldest first, with the two actions taken inside
// a thread: marking it read and sending a message.
#pragma once

#include "app/data/models/message.h"
#include "platform/state/state.h"

#include <QList>
#include <memory>

namespace zumbel {

class ThreadMessagesNotifier : public std::enable_shared_from_this<ThreadMessagesNotifier>,
                               public platform::state::AsyncNotifier<QList<Message>> {
public:
    explicit ThreadMessagesNotifier(QString threadId) : threadId_(std::move(threadId)) { }

    const QString &threadId() const { return threadId_; }

    QCoro::Task<QList<Message>> build() override;
    // Marks the others' unread messages read on the backend, then in the
    // loaded list. Failures reach the caller and change nothing.
    QCoro::Task<void> markRead();
    // Stores body (already trimmed) and appends the stored message to the
    // loaded list; every later load shows it too, until one reads it from the
    // backend. Failures reach the caller and change nothing.
    // createId: made when the message was begun (see DeviceIds).
    QCoro::Task<void> sendMessage(QString body, QString createId = {});

private:
    // messages with the ones sent here that they lack, in time order.
    QList<Message> withSent(QList<Message> messages);

    QString threadId_;
    QList<Message> sent_;
};

} // namespace zumbel
