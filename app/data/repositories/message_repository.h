// Message threads with parents and their messages. Threads and messages are
// read with write-through to the entity cache (names resolved and kept in the
// cached documents) and answered from it when the backend fails; creating,
// sending, marking read, closing and reopening go straight to the backend.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/message.h"
#include "app/data/models/message_thread.h"
#include "app/data/repositories/data_write.h"
#include "app/data/repositories/device_ids.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

class MessageRepository {
public:
    MessageRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                      DataWrites writes = {});

    // Newest thread first, at most 100. With a class: the threads about the
    // class's active children and those about no child, online and offline.
    QCoro::Task<QList<MessageThread>> fetchThreads(QString schoolId, QString userId,
                                                   std::optional<QString> classId = std::nullopt);
    // The newest 500 messages, oldest first.
    QCoro::Task<QList<Message>> fetchMessages(QString threadId);
    // createId: made when the message was begun (see DeviceIds).
    QCoro::Task<Message> sendMessage(QString body, QString senderId, QString threadId, QString createId = {});
    // The sender and, for a child, its guardians become participants; body is
    // the first message. createId: made when its form opened.
    QCoro::Task<MessageThread> createThread(QString body, std::optional<QString> childId, QString schoolId,
                                            QString senderId, QString subject, QString createId = {});
    // Sets the read time (sent in UTC) of the others' unread messages.
    QCoro::Task<void> markThreadRead(QString threadId, QString userId);
    QCoro::Task<void> closeThread(QString threadId);
    QCoro::Task<void> reopenThread(QString threadId);

private:
    QCoro::Task<QList<MessageThread>> fetchThreadsNetwork(QString schoolId, QString userId,
                                                          std::optional<QString> classId);
    QCoro::Task<QList<MessageThread>> fetchThreadsFromCache(QString schoolId, QString userId,
                                                            std::optional<QString> classId);
    QCoro::Task<QList<Message>> fetchMessagesNetwork(QString threadId);
    QCoro::Task<void> setClosed(QString threadId, bool closed);
    // The thread's rows under threadId; threadStored is set once its own row
    // is, keptEarlier when a row stored by an earlier press kept its values.
    QCoro::Task<void> createThreadSteps(QString threadId, QJsonObject threadRow, QString body,
                                        std::optional<QString> childId, QString senderId, bool &threadStored,
                                        std::exception_ptr &keptEarlier);
    // Full names by user id ("User" for a profile without one); empty on any failure.
    QCoro::Task<QHash<QString, QString>> resolveNames(QSet<QString> userIds);
    // "First Last" by child id; empty on any failure.
    QCoro::Task<QHash<QString, QString>> resolveChildNames(QSet<QString> childIds);

    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
    // Creates sent from here whose outcome is not known (see DeviceIds).
    DeviceIds ids_;
};

} // namespace zumbel
