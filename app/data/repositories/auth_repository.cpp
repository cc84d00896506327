/*
 * Signs users in, up and out and assembles the AppUser the app works with. Sign-in, sign-up and
 * the start from a stored session all end in buildAppUser, which joins the profile and the active
 * roles from the backend, or from the entity cache when that fails. Sign-up has a fixed order:
 * account, session, profile, invite code, then the user. Profile writes and the code's redemption
 * each hold a value from writes_.reporting while they run. The client is a plain pointer and must
 * outlive the repository.
 */
#include "app/data/repositories/auth_repository.h"

#include "app/data/repositories/query_rows.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/json_reader.h"

namespace zumbel {

using platform::backend::AuthUser;
using platform::core::debugLog;
using platform::core::errorText;
using platform::core::JsonReader;
using platform::core::ZumbelError;

namespace {

const QString kProfileType = QStringLiteral("user_profile");
const QString kRolesType = QStringLiteral("user_roles");

std::optional<QString> optionalText(const QJsonObject &map, const QString &key, const QString &context)
{
    return JsonReader(map, context).optString(key);
}

// With the "@" at index 4 the first 4 characters are kept; a text without "@" is used whole, and
// no email gives an empty text.
QString emailName(const AuthUser &user)
{
    if (!user.email)
        return {};
    const qsizetype at = user.email->indexOf(QLatin1Char('@'));
    return at < 0 ? *user.email : user.email->left(at);
}

} // namespace

AuthRepository::AuthRepository(platform::backend::BackendClient &client, std::shared_ptr<EntityCacheService> cache,
                               DataWrites writes)
    : client_(&client), cache_(std::move(cache)), writes_(std::move(writes))
{
}

// Tries the metadata's "full_name", then its "name" if allowed, then the email's local part, then
// "User". buildAppUser allows "name" when it creates a profile, but not when it merely fills in a
// name for display.
QString AuthRepository::fallbackName(const AuthUser &user, bool useMetadataName)
{
    const QString context = QStringLiteral("user_metadata");
    if (auto name = optionalText(user.userMetadata, QStringLiteral("full_name"), context); name)
        return *name;
    if (useMetadataName)
        if (auto name = optionalText(user.userMetadata, QStringLiteral("name"), context); name)
            return *name;
    if (user.email)
        return emailName(user);
    return QStringLiteral("User");
}

// Gives no user when there is no session or when the service refuses to renew an expired one. A
// transient refresh failure is not a sign-out: the user is still built, if need be from the cache.
QCoro::Task<std::optional<AppUser>> AuthRepository::getCurrentUser()
{
    auto &auth = client_->auth();
    // A copy taken before the refresh, as the fallback for the second look at auth.user() below.
    const std::optional<AuthUser> first = auth.user();
    if (!auth.session() || !first)
        co_return std::nullopt;

    if (auth.isExpired()) {
        // C++ does not allow co_await inside a catch handler, so the error is stored and the
        // sign-out happens after it.
        std::exception_ptr refreshError;
        try {
            co_await auth.refreshSession();
        } catch (...) {
            refreshError = std::current_exception();
        }
        // Offline with an expired session: keep working from the cached
        // profile and roles; only a refusal by the service ends the session.
        if (refreshError && !platform::backend::isTransient(refreshError)) {
            debugLog(QStringLiteral("[Auth] session refresh failed, signing out: ") + errorText(refreshError));
            try {
                co_await auth.signOut();
            } catch (...) {
                // The session is gone locally either way.
            }
            co_return std::nullopt;
        }
        if (refreshError)
            debugLog(QStringLiteral("[Auth] session refresh failed, keeping the cached user: ") +
                     errorText(refreshError));
    }
    // Asked again because the refresh may have brought newer user data.
    const AuthUser user = auth.user().value_or(*first);
    AppUser built = co_await buildAppUser(user);
    co_return std::optional<AppUser>(built);
}

// Fetches profile and active roles, creates the profile if the user has none, and stores both in
// the cache. Any failure on that way, a failed cache write included, leads to the cached copies
// instead of an error. The user is taken by value, since a reference could dangle while the
// coroutine is suspended.
QCoro::Task<AppUser> AuthRepository::buildAppUser(AuthUser user)
{
    std::optional<QJsonObject> profile;
    QJsonArray roleRows;
    // Carries the error out of the handler, where the cache could not be awaited.
    std::exception_ptr fetchError;
    try {
        auto profileQuery = client_->from(QStringLiteral("user_profiles"))
                                .select(QStringLiteral("id, full_name, avatar_url, preferred_language"))
                                .eq(QStringLiteral("id"), user.id)
                                .maybeSingle()
                                .execute();
        const QJsonValue profileValue = co_await std::move(profileQuery);
        auto rolesQuery = client_->from(QStringLiteral("user_roles"))
                              .select(QStringLiteral(
                                  "id, school_id, role, class_id, schools!user_roles_school_id_fkey(name)"))
                              .eq(QStringLiteral("user_id"), user.id)
                              .eq(QStringLiteral("is_active"), true)
                              .execute();
        // Awaited before a missing profile is created, so a failed roles query leads to the cache
        // without writing anything to the backend.
        const QJsonValue rolesValue = co_await std::move(rolesQuery);
        roleRows = rowsOf(rolesValue);
        if (profileValue.isObject()) {
            profile = profileValue.toObject();
        } else {
            const QJsonObject created{{QStringLiteral("id"), user.id},
                                      {QStringLiteral("full_name"), fallbackName(user, true)},
                                      {QStringLiteral("preferred_language"), QStringLiteral("en")}};
            const auto reported = writes_.reporting(DataWrite::ownProfileSaved);
            auto upsert = client_->from(QStringLiteral("user_profiles")).upsert(created).execute();
            co_await std::move(upsert);
            profile = created;
        }
        // The cache is touched after both reads have succeeded, so a failed read leaves the old
        // copies in place. Roles are cleared before the new rows go in; otherwise a role that is
        // no longer active would stay in the cache and come back offline.
        co_await cache_->put(kProfileType, user.id, *profile);
        co_await cache_->clear(kRolesType);
        co_await cache_->putMany(kRolesType, roleRows, &EntityCacheService::idField, user.id);
    } catch (...) {
        fetchError = std::current_exception();
    }
    if (fetchError) {
        debugLog(QStringLiteral("[Auth] profile/roles fetch offline → cache: ") + errorText(fetchError));
        // Replaces the profile even if it had already arrived, so that profile and roles both come
        // from the cache.
        profile = co_await cache_->get(kProfileType, user.id);
        const QList<QJsonObject> cached = co_await cache_->list(kRolesType, user.id);
        roleRows = QJsonArray();
        for (const QJsonObject &row : cached)
            roleRows.append(row);
    }

    // With nothing cached the map is empty: the name then comes from fallbackName and there is no
    // avatar.
    const QJsonObject profileMap = profile.value_or(QJsonObject());
    const std::optional<QString> profileName = optionalText(profileMap, QStringLiteral("full_name"),
                                                            QStringLiteral("user_profiles"));
    const QString fullName = profileName ? *profileName : fallbackName(user, false);
    const std::optional<QString> avatarUrl = optionalText(profileMap, QStringLiteral("avatar_url"),
                                                          QStringLiteral("user_profiles"));
    // Parsed outside the try above, so a row that UserSchoolRole refuses is an error for the
    // caller and is not covered by the cache.
    QList<UserSchoolRole> roles;
    for (const QJsonValue &row : roleRows)
        roles.append(UserSchoolRole::fromMap(row.toObject()));
    co_return AppUser(std::move(user), fullName, avatarUrl, std::move(roles));
}

// Errors from the sign-in pass to the caller; a reply without a user gives no value. Once signed
// in, a failed profile fetch no longer fails the call, because buildAppUser falls back to the
// cache.
QCoro::Task<std::optional<AppUser>> AuthRepository::signInWithEmail(QString email, QString password)
{
    const platform::backend::AuthResponse response = co_await client_->auth().signInWithPassword(email, password);
    if (!response.user)
        co_return std::nullopt;
    AppUser built = co_await buildAppUser(*response.user);
    co_return std::optional<AppUser>(built);
}

QCoro::Task<void> AuthRepository::sendPasswordResetEmail(QString email)
{
    co_await client_->auth().resetPasswordForEmail(email);
}

QCoro::Task<void> AuthRepository::signOut()
{
    co_await client_->auth().signOut();
}

// Tells whether the user has an inactive role other than parent. One row is enough for the answer,
// hence the limit of 1. There is no cache fallback, so a failed query reaches the caller.
QCoro::Task<bool> AuthRepository::hasRemovedRole(QString userId)
{
    auto query = client_->from(QStringLiteral("user_roles"))
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("user_id"), userId)
                     .eq(QStringLiteral("is_active"), false)
                     .neq(QStringLiteral("role"), QStringLiteral("parent"))
                     .limit(1)
                     .execute();
    const QJsonValue rows = co_await std::move(query);
    co_return !rowsOf(rows).isEmpty();
}

// Each step relies on the one before: the profile write and the redemption need the session, and
// the user is built last so that the roles are read after the code was redeemed. A session for
// another user or a refused code signs out before the error is thrown.
QCoro::Task<std::optional<AppUser>> AuthRepository::signUpWithInvite(QString email, QString password, QString firstName,
                                                                     QString lastName, QString inviteCode)
{
    auto &auth = client_->auth();
    const QString fullName = firstName + QLatin1Char(' ') + lastName;

    // Stored with the account too, where fallbackName finds it if the profile is missing.
    const QJsonObject metadata{{QStringLiteral("full_name"), fullName}};
    const platform::backend::AuthResponse reply = co_await auth.signUp(email, password, metadata);
    if (!reply.user)
        throw ZumbelError(QStringLiteral("Could not create account"));
    // Sign-up can succeed without opening a session; the same email and password then open one.
    if (!reply.session)
        co_await auth.signInWithPassword(email, password);

    // The session must belong to the user the sign-up reported. A different id means the password
    // opened an account that already existed, and that one must not get this profile or code.
    const auto session = auth.session();
    if (!session || session->user.id != reply.user->id) {
        co_await auth.signOut();
        throw ZumbelError(QStringLiteral("This email address is already registered. Please sign in instead."));
    }

    {
        // The inner block ends this value before the redemption starts its own.
        const auto reported = writes_.reporting(DataWrite::ownProfileSaved);
        const QJsonObject profile{{QStringLiteral("id"), reply.user->id},
                                  {QStringLiteral("full_name"), fullName},
                                  {QStringLiteral("preferred_language"), QStringLiteral("en")}};
        auto upsert = client_->from(QStringLiteral("user_profiles")).upsert(profile).execute();
        co_await std::move(upsert);
    }

    QJsonValue answer;
    {
        // The code is used and the school has one more member: lists that
        // another account read on this device earlier show both.
        const auto reported = writes_.reporting(DataWrite::inviteCodeRedeemed);
        // Upper case and trimmed, so " ab12 " is sent as "AB12".
        const QJsonObject args{{QStringLiteral("p_code"), inviteCode.toUpper().trimmed()}};
        auto redeem = client_->rpc(QStringLiteral("redeem_staff_invite_code"), args);
        answer = co_await std::move(redeem);
    }
    // A reply that is not an object is a refused code too: never leave the
    // new account signed in without a role.
    if (answer.isObject() && answer.toObject().value(QStringLiteral("success")).toBool(false) &&
        answer.toObject().value(QStringLiteral("success")).isBool()) {
        // Reads the roles afresh from the backend, now that the code has been redeemed.
        std::optional<AppUser> user = co_await getCurrentUser();
        co_return user;
    }
    co_await auth.signOut();
    // toObject() gives an empty object for a reply of another type, so such a reply ends in the
    // default message.
    const QJsonValue error = answer.toObject().value(QStringLiteral("error"));
    throw ZumbelError(error.isString() ? error.toString() : QStringLiteral("Invalid invite code"));
}

// Changes the name column alone. Errors reach the caller, and the cached profile is left as it was
// until buildAppUser next stores a fetched one.
QCoro::Task<void> AuthRepository::updateOwnName(QString userId, QString fullName)
{
    const auto reported = writes_.reporting(DataWrite::ownProfileSaved);
    // The row comes back as one row, so an update that wrote nothing fails.
    auto updating = client_->from(QStringLiteral("user_profiles"))
                        .update(QJsonObject{{QStringLiteral("full_name"), fullName}})
                        .eq(QStringLiteral("id"), userId)
                        .select(QStringLiteral("id"))
                        .single()
                        .execute();
    co_await std::move(updating);
}

// Works like updateOwnName, down to asking for the one changed row, but sends the date as text.
QCoro::Task<void> AuthRepository::updateOwnDateOfBirth(QString userId, QDate dateOfBirth)
{
    const auto reported = writes_.reporting(DataWrite::ownProfileSaved);
    auto updating = client_->from(QStringLiteral("user_profiles"))
                        .update(QJsonObject{{QStringLiteral("date_of_birth"), platform::core::formatDate(dateOfBirth)}})
                        .eq(QStringLiteral("id"), userId)
                        .select(QStringLiteral("id"))
                        .single()
                        .execute();
    co_await std::move(updating);
}

QCoro::Task<void> AuthRepository::deleteAccount()
{
    // Nothing to reload: the session ends, and with it every screen that read.
    auto deleting = client_->invoke(QStringLiteral("delete-account"));
    // The local sign-out waits for this call: if it throws, the session stays and the user can try
    // again. Afterwards the session is dropped on the device alone, as the account behind it has
    // been deleted.
    co_await std::move(deleting);
    client_->auth().signOutLocally();
}

} // namespace zumbel
