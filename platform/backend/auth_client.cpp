/*
 * Holds the current auth session and keeps it fresh. Sign-in, refresh, password change and a
 * sign-up answered with tokens go through request() and end in adoptSession(), which sets the
 * session, arms the timer, starts the save and emits the event. The timer leads through
 * backgroundRefresh() to refreshSession(), where callers that arrive during a refresh share its
 * outcome through pending_. Other code can run at each co_await, so session_ may be replaced or
 * gone when a coroutine resumes.
 */
#include "platform/backend/auth_client.h"

#include "platform/backend/query_builder.h"
#include "platform/backend/response_error.h"
#include "platform/backend/transient.h"
#include "platform/core/debug_log.h"
#include "platform/core/json_reader.h"

#include <QPointer>
#include <coroutine>
#include <vector>

namespace zumbel::platform::backend {

using namespace std::chrono_literals;

// One refresh request in flight; later callers wait for its outcome.
struct AuthClient::PendingRefresh {
    bool done = false;
    // One of result and error is set before finish() runs; refreshSession() tells success from
    // failure by error.
    std::optional<AuthSession> result;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        // Not owned: each caller of refreshSession() holds a shared_ptr to the record in its own
        // frame while it waits.
        PendingRefresh *pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) { pending->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };
    Awaiter wait() { return Awaiter{this}; }

    void finish()
    {
        // Set before anyone is resumed, so a wait() from then on does not suspend on a list that
        // is no longer read.
        done = true;
        // Resumed callers run inside resume(), so the loop walks a local list that they cannot
        // change.
        const auto resumable = std::move(waiters);
        for (auto handle : resumable)
            handle.resume();
    }
};

AuthClient::AuthClient(BackendOptions options, std::shared_ptr<HttpTransport> transport,
                       std::unique_ptr<SessionStore> store, Clock clock, QObject *parent)
    : QObject(parent), options_(std::move(options)), endpoints_(BackendEndpoints::forUrl(options_.url)),
      transport_(std::move(transport)), store_(std::move(store)), clock_(std::move(clock)),
      retryDelay_(options_.refreshRetryDelay)
{
    // Fires once per start; adoptSession() or a transient failure in backgroundRefresh() arms it
    // again.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { backgroundRefresh(); });
}

AuthClient::~AuthClient() = default;

std::optional<AuthUser> AuthClient::user() const
{
    if (!session_)
        return std::nullopt;
    return session_->user;
}

qint64 AuthClient::marginMs(const AuthSession &session) const
{
    // A short-lived token must not count as expired the moment it arrives.
    qint64 margin = options_.expiryMargin.count();
    // The margin is at most half the lifetime: with 90 s configured, a 60 s token gets 60 * 1000 /
    // 2 = 30000 ms. An unknown lifetime (0) keeps the configured margin.
    if (session.expiresIn > 0)
        margin = std::min(margin, session.expiresIn * 1000 / 2);
    return margin;
}

bool AuthClient::isExpired() const
{
    // No session counts as not expired, so callers have to test for a session separately.
    if (!session_)
        return false;
    return clock_() + marginMs(*session_) >= session_->expiresAtMs();
}

QMetaObject::Connection AuthClient::onAuthStateChange(QObject *context, std::function<void(const AuthState &)> listener)
{
    if (latest_)
        listener(*latest_);
    return connect(this, &AuthClient::authStateChanged, context, std::move(listener));
}

void AuthClient::emitState(AuthChangeEvent event)
{
    latest_ = AuthState{event, session_};
    // Listeners get a copy, because one of them may cause another emitState() that overwrites
    // latest_ while this signal is still being delivered.
    const AuthState state = *latest_;
    emit authStateChanged(state);
}

QCoro::Task<QJsonValue> AuthClient::request(QByteArray method, QString pathAndQuery, std::optional<QJsonObject> body,
                                            std::optional<QString> bearer)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(endpoints_.auth + pathAndQuery);
    setHeader(request.headers, "apikey", options_.publishableKey.toUtf8());
    // Without a user's token the publishable key stands in as the bearer too.
    setHeader(request.headers, "Authorization", "Bearer " + bearer.value_or(options_.publishableKey).toUtf8());
    if (body) {
        setHeader(request.headers, "Content-Type", "application/json");
        request.body = core::toJsonText(*body);
    }
    const HttpResponse response = co_await transport_->send(std::move(request));
    if (!response.ok())
        throw responseError(response);
    // Read as a REST answer is: a page in the service's place (a portal's,
    // its redirect followed) says nothing of the request, nor of the session.
    co_return restBody(response);
}

QCoro::Task<void> AuthClient::loadStoredSession()
{
    session_ = co_await store_->load();
    emitState(AuthChangeEvent::InitialSession);
    // The background refresh is not awaited, so loading ends without waiting for the network. With
    // no session, scheduleRefresh() just stops the timer.
    if (session_ && isExpired())
        backgroundRefresh();
    else
        scheduleRefresh();
}

QCoro::Task<void> AuthClient::adoptSession(AuthSession session, AuthChangeEvent event)
{
    session_ = session;
    // A new session ends any series of failures, so the next one starts again from the shortest
    // delay.
    retryDelay_ = options_.refreshRetryDelay;
    scheduleRefresh();
    // Saving starts before listeners hear of it, so a sign-out they trigger
    // supersedes this save instead of being overwritten by it.
    QCoro::Task<void> saving = store_->save(std::move(session));
    emitState(event);
    co_await std::move(saving);
}

// Emits nothing itself; both callers follow it with the signed-out event.
void AuthClient::dropSession()
{
    session_.reset();
    refreshTimer_.stop();
    // Memory stores finish at once; a credential store finishes on its own.
    store_->remove();
}

void AuthClient::scheduleRefresh()
{
    if (!session_) {
        refreshTimer_.stop();
        return;
    }
    // With expiry at 3600000 ms, a margin of 60000 and the clock at 0, the refresh is due in
    // 3540000 ms. A time already past is raised to 0 and fires from the event loop.
    const qint64 due = session_->expiresAtMs() - marginMs(*session_) - clock_();
    refreshTimer_.start(std::chrono::milliseconds(std::max<qint64>(0, due)));
}

QCoro::Task<void> AuthClient::backgroundRefresh()
{
    // The client may be destroyed during the wait, so members are touched in the handler only
    // after this pointer is checked.
    QPointer<AuthClient> self(this);
    if (!session_)
        co_return;
    try {
        co_await refreshSession();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // A refusal arms nothing, since performRefresh() has already dropped the refused session.
        if (isTransient(error) && session_) {
            core::debugLog(QLatin1String("[Auth] automatic refresh failed, retrying: ") + core::errorText(error));
            refreshTimer_.start(retryDelay_);
            // Starting from 10 s the waits would be 10, 20, 40, 80, 160 and then 300 s each time.
            retryDelay_ = std::min<std::chrono::milliseconds>(retryDelay_ * 2, 5min);
        }
    }
}

QCoro::Task<AuthSession> AuthClient::refreshSession()
{
    if (!session_)
        throw core::ZumbelError(QStringLiteral("Auth session missing!"));
    std::shared_ptr<PendingRefresh> pending = pending_;
    if (!pending) {
        pending = std::make_shared<PendingRefresh>();
        // Published before the first suspension, so a call made while the request is out finds it
        // and does not spend the same refresh token again.
        pending_ = pending;
        try {
            pending->result = co_await performRefresh(session_->refreshToken);
        } catch (...) {
            // Kept rather than thrown here, so that the waiters are still resumed and get the same
            // error.
            pending->error = std::current_exception();
        }
        // Cleared before the waiters run: one that refreshes again must start a new request, not
        // read this finished outcome.
        if (pending_ == pending)
            pending_.reset();
        pending->finish();
    } else {
        co_await pending->wait();
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    // QCoro 0.8 moves from an lvalue handed to co_return: give it a copy.
    co_return AuthSession(*pending->result);
}

QCoro::Task<AuthSession> AuthClient::performRefresh(QString refreshToken)
{
    QPointer<AuthClient> self(this);
    const QString path = QStringLiteral("/token?grant_type=refresh_token");
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    try {
        const QJsonValue answer = co_await request("POST", path, body);
        AuthSession session = AuthSession::fromJson(answer.toObject(), clock_());
        if (self)
            co_await adoptSession(session, AuthChangeEvent::TokenRefreshed);
        co_return session;
    } catch (const std::exception &error) {
        // Refused (not just unreachable): the session is over.
        if (self && !isTransient(error) && session_ && session_->refreshToken == refreshToken) {
            core::debugLog(QLatin1String("[Auth] refresh refused, session dropped: ") + core::errorText(error));
            dropSession();
            emitState(AuthChangeEvent::SignedOut);
        }
        throw;
    }
}

QCoro::Task<std::optional<QString>> AuthClient::validAccessToken()
{
    if (!session_)
        co_return std::nullopt;
    if (isExpired()) {
        // Copied first, since a refused refresh clears session_ while the old token and its expiry
        // are still needed below.
        const AuthSession before = *session_;
        try {
            const AuthSession refreshed = co_await refreshSession();
            co_return std::optional<QString>(refreshed.accessToken);
        } catch (...) {
            // This compares with the true expiry, without the margin: with expiry at 100000 ms and
            // a margin of 30000, a refresh failing at 80000 still answers the old token, one
            // failing at 100000 throws.
            if (clock_() >= before.expiresAtMs())
                throw;
            co_return std::optional<QString>(before.accessToken);
        }
    }
    // A copy: QCoro 0.8 would move from the member.
    co_return std::optional<QString>(session_->accessToken);
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password)
{
    // (GCC 12 cannot compile QStringLiteral inside a co_await expression.)
    const QString path = QStringLiteral("/token?grant_type=password");
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const QJsonValue answer = co_await request("POST", path, body);
    AuthSession session = AuthSession::fromJson(answer.toObject(), clock_());
    co_await adoptSession(session, AuthChangeEvent::SignedIn);
    co_return AuthResponse{session.user, session};
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject userMetadata)
{
    const QString path = QStringLiteral("/signup");
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("data"), userMetadata}};
    const QJsonValue answer = co_await request("POST", path, body);
    const QJsonObject object = answer.toObject();
    AuthResponse response;
    // Three answers are told apart: tokens mean signed in at once, a "user" object or a bare user
    // with an "id" gives only the user. Anything else leaves the response empty.
    if (object.contains(QStringLiteral("access_token"))) {
        AuthSession session = AuthSession::fromJson(object, clock_());
        response.session = session;
        response.user = session.user;
        co_await adoptSession(session, AuthChangeEvent::SignedIn);
    } else if (object.value(QStringLiteral("user")).isObject()) {
        response.user = AuthUser::fromJson(object.value(QStringLiteral("user")).toObject());
    } else if (object.contains(QStringLiteral("id"))) {
        response.user = AuthUser::fromJson(object);
    }
    co_return response;
}

QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email)
{
    const QString path = QStringLiteral("/recover");
    const QJsonObject body{{QStringLiteral("email"), email}};
    co_await request("POST", path, body);
}

void AuthClient::signOutLocally()
{
    dropSession();
    emitState(AuthChangeEvent::SignedOut);
}

QCoro::Task<void> AuthClient::signOut()
{
    // Taken before the session is dropped, as the logout request must carry it.
    const std::optional<QString> token = session_ ? std::optional(session_->accessToken) : std::nullopt;
    // Done ahead of the request, so the user is signed out here even when the service cannot be
    // reached.
    signOutLocally();
    if (!token)
        co_return;
    try {
        const QString path = QStringLiteral("/logout?scope=global");
        co_await request("POST", path, std::nullopt, token);
    } catch (const core::BackendError &error) {
        // The session is already gone at the service.
        if (error.status() != 401 && error.status() != 403 && error.status() != 404)
            throw;
    }
}

QCoro::Task<AuthUser> AuthClient::updatePassword(QString password)
{
    const std::optional<QString> token = co_await validAccessToken();
    if (!token)
        throw core::ZumbelError(QStringLiteral("Auth session missing!"));
    const QString path = QStringLiteral("/user");
    const QJsonObject body{{QStringLiteral("password"), password}};
    const QJsonValue answer = co_await request("PUT", path, body, token);
    AuthUser user = AuthUser::fromJson(answer.toObject());
    if (session_) {
        // Starts from the session held now, not one read before the request, so tokens refreshed
        // in between are kept. If the session has gone meanwhile, the user is returned and nothing
        // is saved.
        AuthSession updated = *session_;
        updated.user = user;
        co_await adoptSession(updated, AuthChangeEvent::UserUpdated);
    }
    co_return user;
}

} // namespace zumbel::platform::backend

#include "moc_auth_client.cpp"
