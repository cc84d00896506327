// The state of the message screens: the repository, the thread list, the
// messages of each thread and whether a thread is closed.
#pragma once

#include "app/data/repositories/message_repository.h"
#include "app/features/messages/message_threads_notifier.h"
#include "app/features/messages/thread_messages_notifier.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity
// cache.
extern const platform::state::Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider;

// Kept for the run.
extern const platform::state::AsyncNotifierProvider<MessageThreadsNotifier> messageThreadsProvider;
// One notifier per thread id, each kept for the run.
extern const platform::state::AsyncNotifierProviderFamily<ThreadMessagesNotifier, QString> threadMessagesProvider;
// Whether the thread is closed; any failure reads as open. Dropped when
// unwatched.
extern const platform::state::FutureProviderFamily<bool, QString> threadClosedProvider;

} // namespace zumbel
