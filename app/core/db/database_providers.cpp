#include "app/core/db/database_providers.h"

#include "app/core/backend/backend_providers.h"
#include "app/core/sync/offline_watch.h"

#include <QObject>

namespace zumbel {

using namespace platform::state;
using platform::backend::BackendClient;

const Provider<platform::desktop::AppDirectories> appDirectoriesProvider([](Ref) {
    return platform::desktop::AppDirectories::standard();
});

const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider([](Ref ref) {
    // Read once, as the program starts with the session it was left with;
    // without a backend client (the local database alone) nobody is.
    QString account;
    try {
        account = sessionAccountId(*ref.read(backendClientProvider));
    } catch (const std::exception &) {
    }
    auto database = std::make_shared<AppDatabase>(ref.watch(appDirectoriesProvider).documents, account);
    // Closed and its worker joined here, not when the last holder lets go: a
    // task never resumed may hold it to the end of the run.
    ref.onDispose([database] { database->shutDown(); });
    return database;
});

const Provider<std::shared_ptr<EntityCacheService>> entityCacheServiceProvider([](Ref ref) {
    auto database = ref.watch(appDatabaseProvider);
    // The service holds a plain reference; the deleter keeps the database alive.
    return std::shared_ptr<EntityCacheService>(new EntityCacheService(*database, ref.watch(offlineWatchProvider)),
                                               [database](EntityCacheService *s) { delete s; });
});

const Provider<std::shared_ptr<OutboxService>> outboxServiceProvider([](Ref ref) {
    auto database = ref.watch(appDatabaseProvider);
    BackendClient *client = ref.watch(backendClientProvider);
    // A write whose answer fails after its account signed out is queued as
    // that account's: the one that held the session last, not the next one.
    auto last = std::make_shared<QString>(sessionAccountId(*client));
    auto context = std::make_shared<QObject>();
    QObject::connect(&client->auth(), &platform::backend::AuthClient::authStateChanged, context.get(),
                     [last](const platform::backend::AuthState &state) {
                         if (state.session)
                             *last = state.session->user.id;
                     });
    auto account = [client, last]() -> std::optional<QString> {
        const QString now = sessionAccountId(*client);
        const QString &id = now.isEmpty() ? *last : now;
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    return std::shared_ptr<OutboxService>(new OutboxService(*database, ref.watch(clockProvider), account),
                                          [database, context](OutboxService *s) { delete s; });
});

namespace {

QString watchedAccount(Ref ref)
{
    const AsyncValue<QString> account = ref.watch(signedInAccountProvider);
    return account.valueOrNull() ? *account.valueOrNull() : QString();
}

} // namespace

const StreamProvider<qint64> outboxPendingCountProvider([](Ref ref, StreamSink<qint64> sink) {
    auto outbox = ref.watch(outboxServiceProvider);
    auto subscription = std::make_shared<platform::sqlite::Subscription>(
        outbox->watchPendingCount([sink](qint64 count) { sink.add(count); },
                                  [sink](std::exception_ptr error) { sink.addError(error); }, watchedAccount(ref)));
    ref.onDispose([subscription, outbox] { subscription->cancel(); });
});

const StreamProvider<QList<PendingOperation>> outboxSetAsideProvider([](Ref ref,
                                                                        StreamSink<QList<PendingOperation>> sink) {
    auto outbox = ref.watch(outboxServiceProvider);
    auto subscription = std::make_shared<platform::sqlite::Subscription>(
        outbox->watchSetAside([sink](const QList<PendingOperation> &operations) { sink.add(operations); },
                              [sink](std::exception_ptr error) { sink.addError(error); }, watchedAccount(ref)));
    ref.onDispose([subscription, outbox] { subscription->cancel(); });
});

const StreamProvider<qint64> outboxOfNoAccountCountProvider([](Ref ref, StreamSink<qint64> sink) {
    auto outbox = ref.watch(outboxServiceProvider);
    auto subscription = std::make_shared<platform::sqlite::Subscription>(outbox->watchOfNoAccountCount(
        [sink](qint64 count) { sink.add(count); }, [sink](std::exception_ptr error) { sink.addError(error); }));
    ref.onDispose([subscription, outbox] { subscription->cancel(); });
});

} // namespace zumbel
