// The auth service client: password sign-in and sign-up, recovery mail,
// sign-out, refresh, password change, the held session with its automatic
// refresh, and the stream of auth events.
#pragma once

#include "platform/backend/auth_session.h"
#include "platform/backend/backend_options.h"
#include "platform/backend/http_transport.h"
#include "platform/backend/session_store.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace zumbel::platform::backend {

class AuthClient : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    AuthClient(BackendOptions options, std::shared_ptr<HttpTransport> transport, std::unique_ptr<SessionStore> store,
               Clock clock, QObject *parent = nullptr);
    ~AuthClient() override;

    // Loads the stored session, emits the initial-session event and starts
    // recovering an expired session in the background.
    QCoro::Task<void> loadStoredSession();

    const std::optional<AuthSession> &session() const { return session_; }
    std::optional<AuthUser> user() const;
    // The session reports itself expired from a margin before its expiry time.
    bool isExpired() const;
    qint64 nowMs() const { return clock_(); }
    const SessionStore &store() const { return *store_; }

    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject userMetadata);
    QCoro::Task<void> resetPasswordForEmail(QString email);
    // Drops the session and emits signed-out, then ends the session at the
    // service; a failure other than "session already gone" reaches the caller.
    QCoro::Task<void> signOut();
    // Drops the session and emits signed-out without a request.
    void signOutLocally();
    // A refusal drops the session and emits signed-out; a transient failure
    // keeps it and emits nothing. Concurrent calls share one request.
    QCoro::Task<AuthSession> refreshSession();
    QCoro::Task<AuthUser> updatePassword(QString password);

    // The token a request should carry: refreshes an expired session first;
    // when that fails, fails with the refresh error only if the expiry time has
    // passed, else answers the old token. None when nobody is signed in.
    QCoro::Task<std::optional<QString>> validAccessToken();

    // Calls listener with the latest event at once (if any), then with every
    // later one while context lives or until the connection is dropped.
    QMetaObject::Connection onAuthStateChange(QObject *context, std::function<void(const AuthState &)> listener);
    const std::optional<AuthState> &latestState() const { return latest_; }

signals:
    void authStateChanged(const zumbel::platform::backend::AuthState &state);

private:
    struct PendingRefresh;

    QCoro::Task<QJsonValue> request(QByteArray method, QString pathAndQuery, std::optional<QJsonObject> body,
                                    std::optional<QString> bearer = std::nullopt);
    QCoro::Task<void> adoptSession(AuthSession session, AuthChangeEvent event);
    void dropSession();
    void emitState(AuthChangeEvent event);
    qint64 marginMs(const AuthSession &session) const;
    void scheduleRefresh();
    QCoro::Task<void> backgroundRefresh();
    QCoro::Task<AuthSession> performRefresh(QString refreshToken);

    BackendOptions options_;
    BackendEndpoints endpoints_;
    std::shared_ptr<HttpTransport> transport_;
    std::unique_ptr<SessionStore> store_;
    Clock clock_;
    std::optional<AuthSession> session_;
    std::optional<AuthState> latest_;
    std::shared_ptr<PendingRefresh> pending_;
    QTimer refreshTimer_;
    std::chrono::milliseconds retryDelay_;
};

} // namespace zumbel::platform::backend
