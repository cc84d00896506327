// Turns the backend's auth session into an AppUser: reads the profile and the
// active school roles, creates a missing profile, and keeps a copy of both in
// the entity cache for offline starts. Also sign-in, reset mail and sign-out.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/features/auth/app_user.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace zumbel {

class AuthRepository {
public:
    AuthRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache);

    // None when nobody is signed in or the session was refused at refresh.
    QCoro::Task<std::optional<AppUser>> getCurrentUser();
    QCoro::Task<std::optional<AppUser>> signInWithEmail(QString email, QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<void> signOut();

    platform::backend::BackendClient &client() const { return *client_; }

    // The fallback display name: full_name, else (when allowed) name from the
    // metadata, else the e-mail before its first "@", else "User".
    static QString fallbackName(const platform::backend::AuthUser &user, bool useMetadataName);

private:
    QCoro::Task<AppUser> buildAppUser(platform::backend::AuthUser user);

    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
};

} // namespace zumbel
