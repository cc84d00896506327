// Turns the backend's auth session into an AppUser: reads the profile and the
// active school roles, creates a missing profile, and keeps a copy of both in
// the entity cache for offline starts. Also sign-in, sign-up with a staff
// invite code, reset mail, sign-out, the user's own profile fields and the
// deletion of the account.
#pragma once

#include "app/core/sync/entity_cache_service.h"
#include "app/data/models/app_user.h"
#include "app/data/repositories/data_write.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDate>
#include <memory>
#include <optional>

namespace zumbel {

class AuthRepository {
public:
    AuthRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                   DataWrites writes = {});

    // None when nobody is signed in or the session was refused at refresh.
    QCoro::Task<std::optional<AppUser>> getCurrentUser();
    QCoro::Task<std::optional<AppUser>> signInWithEmail(QString email, QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<void> signOut();
    // Whether the user holds a school role that an administrator deactivated.
    QCoro::Task<bool> hasRemovedRole(QString userId);
    // Everything read for the signed-in account is stale: another account
    // signs in next, or the account's roles changed.
    void reportAccountChanged() const { writes_.report(DataWrite::accountChanged); }

    // Creates the account, signs it in, writes its profile and redeems the
    // code. A refused code signs the new account out again and throws the
    // backend's reason ("Invalid invite code" when it gives none).
    QCoro::Task<std::optional<AppUser>> signUpWithInvite(QString email, QString password, QString firstName,
                                                         QString lastName, QString inviteCode);

    // The signed-in user's own profile row; fail when no row was changed.
    QCoro::Task<void> updateOwnName(QString userId, QString fullName);
    QCoro::Task<void> updateOwnDateOfBirth(QString userId, QDate dateOfBirth);
    // Deletes the account through the backend function and ends the session
    // here (a failing sign-out request must not report a done deletion as failed).
    QCoro::Task<void> deleteAccount();

    platform::backend::BackendClient &client() const { return *client_; }

    // The fallback display name: full_name, else (when allowed) name from the
    // metadata, else the e-mail before its first "@", else "User".
    static QString fallbackName(const platform::backend::AuthUser &user, bool useMetadataName);

private:
    QCoro::Task<AppUser> buildAppUser(platform::backend::AuthUser user);

    platform::backend::BackendClient *client_;
    std::shared_ptr<EntityCacheService> cache_;
    DataWrites writes_;
};

} // namespace zumbel
