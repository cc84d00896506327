/*
 * Connects the authentication repository to the app's state. AuthNotifier holds the current user
 * as an asynchronous value: reload, sign-in and sign-up set it to loading and then to their
 * outcome, while sign-out empties it. Events from the backend reach the same notifier through the
 * listener in authStreamSyncProvider, which ignores those that need no change. The remaining
 * providers derive their answers from the event stream or from the notifier.
 */
#include "app/features/auth/auth_providers.h"

#include "app/core/db/database_providers.h"
#include "platform/core/errors.h"

#include <QObject>

namespace zumbel {

using namespace platform::state;
using platform::backend::AuthChangeEvent;
using platform::backend::AuthState;
using platform::core::ZumbelError;

const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider([](Ref ref) {
    return std::make_shared<AuthRepository>(*ref.watch(backendClientProvider), ref.watch(entityCacheServiceProvider),
                                            ref.read(dataWritesProvider));
});

const StreamProvider<AuthState> authStateStreamProvider([](Ref ref, StreamSink<AuthState> sink) {
    auto repo = ref.watch(authRepositoryProvider);
    // The connection lives as long as this context object.
    auto context = std::make_shared<QObject>();
    repo->client().auth().onAuthStateChange(context.get(), [sink](const AuthState &state) { sink.add(state); });
    // The callback holds the last reference to the context, so the connection stays until
    // disposal; mutable is needed to reset the captured pointer.
    ref.onDispose([context]() mutable { context.reset(); });
});

namespace {

QCoro::Task<std::optional<AppUser>> readCurrentUser(Ref ref)
{
    // The value is not used; watching it is what makes this run again on each event.
    ref.watch(authStateStreamProvider);
    auto repo = ref.read(authRepositoryProvider);
    std::optional<AppUser> user = co_await repo->getCurrentUser();
    co_return user;
}

QCoro::Task<bool> readAccessRemoved(Ref ref)
{
    const std::optional<AppUser> user = heldUser(ref.watch(authNotifierProvider));
    // Only a user without a role needs the query; with no user, or one who has a role, the answer
    // is false at once.
    if (!user || user->hasRole())
        co_return false;
    auto repo = ref.read(authRepositoryProvider);
    const bool removed = co_await repo->hasRemovedRole(user->id());
    co_return removed;
}

} // namespace

const FutureProvider<std::optional<AppUser>> currentUserProvider(&readCurrentUser);
const FutureProvider<bool> accessRemovedProvider(&readAccessRemoved, Lifetime::AutoDispose);

std::optional<AppUser> heldUser(const AsyncValue<std::optional<AppUser>> &state)
{
    // Two kinds of absence become one: a state without a value, and a value that is itself an
    // empty optional.
    if (const auto *value = state.valueOrNull())
        return *value;
    return std::nullopt;
}

// ---- AuthNotifier -------------------------------------------------------------

std::shared_ptr<AuthRepository> AuthNotifier::repo() const
{
    return ref().read(authRepositoryProvider);
}

bool AuthNotifier::holdsNoUser() const
{
    return !heldUser(state()).has_value();
}

QCoro::Task<std::optional<AppUser>> AuthNotifier::build()
{
    auto repository = repo();
    std::optional<AppUser> user = co_await repository->getCurrentUser();
    co_return user;
}

QCoro::Task<void> AuthNotifier::reload()
{
    auto self = shared_from_this(); // kept through the await
    auto repository = repo();
    // Taken before the state turns to loading, for the comparison after the read.
    const std::optional<AppUser> before = heldUser(state());
    setState(AsyncValue<std::optional<AppUser>>::loading());
    auto load = guard([repository] { return repository->getCurrentUser(); });
    AsyncValue<std::optional<AppUser>> loaded = co_await std::move(load);
    // A role given (or another account) since the last read: what was read
    // without it is read again before the screens that need it show.
    const std::optional<AppUser> after = heldUser(loaded);
    // Reported when a user with a role follows no user, a user without a role, or another id. The
    // same user with a role before and after reports nothing, and neither does a result without a
    // role.
    if (after && after->hasRole() && (!before || !before->hasRole() || before->id() != after->id()))
        repository->reportAccountChanged();
    setState(std::move(loaded));
}

QCoro::Task<void> AuthNotifier::signInWithEmail(QString email, QString password)
{
    auto self = shared_from_this(); // kept through the await
    auto repository = repo();
    // Loading also tells authStreamSyncProvider to leave a SignedIn event alone while this runs.
    setState(AsyncValue<std::optional<AppUser>>::loading());
    auto signIn = guard([repository, email, password] { return repository->signInWithEmail(email, password); });
    setState(co_await std::move(signIn));
}

QCoro::Task<void> AuthNotifier::sendPasswordReset(QString email)
{
    auto repository = repo();
    co_await repository->sendPasswordResetEmail(email);
}

QCoro::Task<void> AuthNotifier::signUpWithInvite(SignUp details)
{
    auto self = shared_from_this(); // kept through the await
    auto repository = repo();
    setState(AsyncValue<std::optional<AppUser>>::loading());
    auto signUp = guard([repository, details] { return signUpSequence(repository, details); });
    setState(co_await std::move(signUp));
}

// Static with its arguments by value, so the running task owns the repository and the details and
// does not depend on the notifier.
QCoro::Task<std::optional<AppUser>> AuthNotifier::signUpSequence(std::shared_ptr<AuthRepository> repo, SignUp details)
{
    std::optional<AppUser> user = co_await repo->signUpWithInvite(details.email, details.password, details.firstName,
                                                                  details.lastName, details.inviteCode);
    co_return user;
}

QCoro::Task<void> AuthNotifier::signOut()
{
    auto self = shared_from_this(); // kept through the await
    auto repository = repo();
    // Neither guarded nor preceded by loading: if this throws, the line below is skipped and the
    // user stays held.
    co_await repository->signOut();
    setState(AsyncValue<std::optional<AppUser>>::data(std::nullopt));
}

// Changes only the held state and does not call the repository; it serves a sign-out that has
// already happened.
void AuthNotifier::clearUser()
{
    setState(AsyncValue<std::optional<AppUser>>::data(std::nullopt));
}

const AsyncNotifierProvider<AuthNotifier> authNotifierProvider;

// The value carries nothing; the work is done by the listener registered when the provider is
// built. That listener keeps a reference to the container, which must outlive it.
const Provider<std::monostate> authStreamSyncProvider([](Ref ref) {
    auto &container = ref.container();
    ref.listen(authStateStreamProvider, [&container](const AsyncValue<AuthState> *, const AsyncValue<AuthState> &next) {
        // Past this check next.value() is certain to exist.
        if (next.isLoading() || next.hasError() || !next.hasValue())
            return;
        auto notifier = authNotifierProvider.notifier(container);
        switch (next.value().event) {
        case AuthChangeEvent::SignedOut:
            // Whoever signs in next reads their own lists, not this account's.
            container.read(authRepositoryProvider)->reportAccountChanged();
            notifier->clearUser();
            break;
        case AuthChangeEvent::SignedIn:
        case AuthChangeEvent::TokenRefreshed:
            // Reads the user only if none is held and no read or sign-in is under way. A token
            // refresh for a user already held therefore changes nothing. The reload is not
            // awaited; it keeps the notifier alive itself.
            if (!notifier->state().isLoading() && notifier->holdsNoUser())
                notifier->reload();
            break;
        default:
            break;
        }
    });
    return std::monostate{};
});

} // namespace zumbel
