/*
 * Hands out the backend client and turns its authentication events into a stream of account ids.
 * signedInAccountProvider remembers the id it told last and compares each event with it, so
 * listeners hear of a change of account and not of each event.
 */
#include "app/core/backend/backend_providers.h"

#include <QObject>
#include <memory>

namespace zumbel {

using platform::backend::AuthState;
using platform::backend::BackendClient;

const platform::state::Provider<BackendClient *> backendClientProvider([](platform::state::Ref) {
    return &BackendClient::instance();
});

QString sessionAccountId(BackendClient &client)
{
    const auto &session = client.auth().session();
    return session ? session->user.id : QString();
}

const platform::state::StreamProvider<QString> signedInAccountProvider([](platform::state::Ref ref,
                                                                          platform::state::StreamSink<QString> sink) {
    BackendClient *client = ref.watch(backendClientProvider);
    auto current = std::make_shared<QString>(sessionAccountId(*client));
    // A refreshed token is the same account: only a change is told.
    auto context = std::make_shared<QObject>();
    // The connection hangs on context, so Qt cuts it once onDispose lets go of the last reference.
    QObject::connect(&client->auth(), &platform::backend::AuthClient::authStateChanged, context.get(),
                     [sink, current](const AuthState &state) {
                         const QString id = state.session ? state.session->user.id : QString();
                         if (id == *current)
                             return;
                         *current = id;
                         sink.add(id);
                     });
    ref.onDispose([context]() mutable { context.reset(); });
    // The first id is told even when empty, so listeners need not wait for an event.
    sink.add(*current);
});

} // namespace zumbel
