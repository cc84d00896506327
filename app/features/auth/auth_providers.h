// Who is signed in: the authentication state notifier and the providers that
// expose the repository, the event stream and the current user.
#pragma once

#include "app/core/backend/backend_providers.h"
#include "app/data/repositories/auth_repository.h"
#include "platform/state/state.h"

#include <variant>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;
// The latest authentication event.
extern const platform::state::StreamProvider<platform::backend::AuthState> authStateStreamProvider;
// Read anew on every authentication event.
extern const platform::state::FutureProvider<std::optional<AppUser>> currentUserProvider;
// Whether the held user, who has no active role, had one that was deactivated.
extern const platform::state::FutureProvider<bool> accessRemovedProvider;

class AuthNotifier : public std::enable_shared_from_this<AuthNotifier>,
                     public platform::state::AsyncNotifier<std::optional<AppUser>> {
public:
    QCoro::Task<std::optional<AppUser>> build() override;

    QCoro::Task<void> reload();
    QCoro::Task<void> signInWithEmail(QString email, QString password);
    // Failures reach the caller.
    QCoro::Task<void> sendPasswordReset(QString email);

    struct SignUp {
        QString email;
        QString firstName;
        QString inviteCode;
        QString lastName;
        QString password;
    };
    QCoro::Task<void> signUpWithInvite(SignUp details);
    // After the sign-out succeeds the state holds no user; failures reach the caller.
    QCoro::Task<void> signOut();
    void clearUser();

    // Data with none, or loading / error without a previous user.
    bool holdsNoUser() const;

private:
    std::shared_ptr<AuthRepository> repo() const;
    static QCoro::Task<std::optional<AppUser>> signUpSequence(std::shared_ptr<AuthRepository> repo, SignUp details);
};

extern const platform::state::AsyncNotifierProvider<AuthNotifier> authNotifierProvider;

// Keeps the notifier in step with authentication events from anywhere.
extern const platform::state::Provider<std::monostate> authStreamSyncProvider;

// The user the notifier holds (none while it holds none).
std::optional<AppUser> heldUser(const platform::state::AsyncValue<std::optional<AppUser>> &state);

} // namespace zumbel
