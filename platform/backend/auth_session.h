// The signed-in session and its user as the auth service answers them.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zumbel::platform::backend {

struct AuthUser {
    QString id;
    std::optional<QString> email;
    QJsonObject userMetadata;
    QJsonObject raw; // the whole user object as answered

    // Throws DecodeError when "id" is missing.
    static AuthUser fromJson(const QJsonObject &object);
};

struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since the epoch
    AuthUser user;

    // Reads a token answer; the expiry is nowMs plus "expires_in" (the
    // answer's "expires_at" only when no lifetime is given). Throws
    // DecodeError on a malformed answer.
    static AuthSession fromJson(const QJsonObject &object, qint64 nowMs);
    // Everything but the two tokens: safe to keep in the preferences file.
    QJsonObject publicJson() const;
    // Rebuilds a session from publicJson() and the two tokens.
    static AuthSession fromStored(const QJsonObject &publicPart, const QString &accessToken,
                                  const QString &refreshToken);
    qint64 expiresAtMs() const { return expiresAt * 1000; }
};

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

struct AuthState {
    AuthChangeEvent event;
    std::optional<AuthSession> session;
};

// What sign-in and sign-up answer: either may be absent (sign-up of an
// address that needs confirmation gives a user and no session).
struct AuthResponse {
    std::optional<AuthUser> user;
    std::optional<AuthSession> session;
};

} // namespace zumbel::platform::backend
