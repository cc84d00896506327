#include "app/features/messages/message_threads_notifier.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/messages/message_providers.h"

namespace zumbel {

using namespace platform::state;

QCoro::Task<QList<MessageThread>> MessageThreadsNotifier::build()
{
    Ref ref = this->ref();
    // A user being read anew (an authentication event) starts over; an
    // invalidation keeps the old list on screen while it reloads.
    if (ref.read(currentUserProvider).isLoading())
        dropPrevious();
    auto repo = ref.watch(messageRepositoryProvider);
    const std::optional<AppUser> user = co_await ref.future(currentUserProvider);
    if (!user || !user->hasRole())
        co_return QList<MessageThread>();
    const std::optional<QString> classId = user->isClassScopedOnly() ? user->classId() : std::nullopt;
    QList<MessageThread> threads = co_await repo->fetchThreads(*user->schoolId(), user->id(), classId);
    co_return threads;
}

QCoro::Task<void> MessageThreadsNotifier::refresh()
{
    auto self = shared_from_this(); // kept through the await
    setLoadingWithoutPrevious();
    AsyncValue<QList<MessageThread>> next = co_await guard([this] { return build(); });
    setState(std::move(next));
}

void MessageThreadsNotifier::addThread(MessageThread thread)
{
    const AsyncValue<QList<MessageThread>> current = state();
    if (current.form() != AsyncValue<QList<MessageThread>>::Form::Data)
        return;
    QList<MessageThread> threads{thread};
    // Already read in: a list reloaded after a send whose answer was lost.
    for (const MessageThread &listed : current.value())
        if (listed.id() != thread.id())
            threads.append(listed);
    setState(AsyncValue<QList<MessageThread>>::data(std::move(threads)));
}

} // namespace zumbel
