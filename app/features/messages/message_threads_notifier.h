// The message threads the signed-in staff member may see, newest first.
#pragma once

#include "app/data/models/message_thread.h"
#include "platform/state/state.h"

#include <QList>
#include <memory>

namespace zumbel {

class MessageThreadsNotifier : public std::enable_shared_from_this<MessageThreadsNotifier>,
                               public platform::state::AsyncNotifier<QList<MessageThread>> {
public:
    // Empty without a user or a role; a teacher or relief teacher with a class
    // gets that class's threads.
    QCoro::Task<QList<MessageThread>> build() override;
    // Loading (without the previous list), then the list or the error.
    QCoro::Task<void> refresh();
    // Puts thread first in a loaded list; a loading or failed state stays.
    void addThread(MessageThread thread);
};

} // namespace zumbel
