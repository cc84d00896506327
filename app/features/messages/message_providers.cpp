/*
 * Defines the providers behind the message screens and the query for a thread's closed flag. The
 * repository is built from the backend client, the entity cache and the data-writes provider, and
 * the thread list notifier reaches it through its provider. Message notifiers are created per
 * thread id, while the closed flag is queried directly from the backend, past the repository.
 */
#include "app/features/messages/message_providers.h"

#include "app/core/db/database_providers.h"
#include "app/features/auth/auth_providers.h"

namespace zumbel {

using namespace platform::state;

const Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider([](Ref ref) {
    return std::make_shared<MessageRepository>(*ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider),
                                               ref.read(dataWritesProvider));
});

const AsyncNotifierProvider<MessageThreadsNotifier> messageThreadsProvider;

const AsyncNotifierProviderFamily<ThreadMessagesNotifier, QString> threadMessagesProvider([](QString threadId) {
    return std::make_shared<ThreadMessagesNotifier>(std::move(threadId));
});

namespace {

// threadId is taken by value, so the coroutine keeps its own copy across the await.
QCoro::Task<bool> readThreadClosed(Ref ref, QString threadId)
{
    try {
        auto *client = ref.read(backendClientProvider);
        auto query = client->from(QStringLiteral("message_threads"))
                         .select(QStringLiteral("is_closed"))
                         .eq(QStringLiteral("id"), threadId)
                         .single()
                         .execute();
        const QJsonValue row = co_await std::move(query);
        // A missing or non-boolean is_closed also reads as false, the same as a failure.
        co_return row.toObject().value(QStringLiteral("is_closed")).toBool(false);
    } catch (...) {
        co_return false;
    }
}

} // namespace

const FutureProviderFamily<bool, QString> threadClosedProvider(&readThreadClosed, Lifetime::AutoDispose);

} // namespace zumbel
