/*
 * Builds the session store, auth client and realtime connection from one set of options, then
 * turns procedure, function and photos calls into POST requests over a shared transport. rpc() and
 * invokeText() hand their requests to sendAuthorized(), which waits for a usable token before
 * sending, and they throw on any status outside 200-299. callPhotos() sets its own credentials,
 * talks to the transport directly and returns a failing status to its caller. initialize() has to
 * be called before instance().
 */
#include "platform/backend/backend_client.h"

#include "platform/backend/keychain_secret_store.h"
#include "platform/backend/memory_preferences_store.h"
#include "platform/backend/network_transport.h"
#include "platform/backend/response_error.h"
#include "platform/core/json_reader.h"

#include <QDateTime>
#include <QJsonDocument>

namespace zumbel::platform::backend {
namespace {

// Lives for the whole run; never destroyed, so nothing tears down after Qt.
BackendClient *g_instance = nullptr;

} // namespace

// Written by hand because QJsonObject sorts its keys and would lose the caller's order. The fields
// ("b", 1), ("a", 2) give {"b":1,"a":2}, and an empty list gives {}. A name listed twice is
// written twice.
QByteArray orderedJsonText(const OrderedJsonFields &fields)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += core::toJsonText(QJsonValue(fields[i].first));
        out += ':';
        out += core::toJsonText(fields[i].second);
    }
    out += '}';
    return out;
}

// options_ is declared before endpoints_, so its url is already set when forUrl reads it; swapping
// the two members would break this. The empty services are filled in first because the session
// store and auth client are built from them.
BackendClient::BackendClient(BackendOptions options, Services services)
    : options_(std::move(options)), endpoints_(BackendEndpoints::forUrl(options_.url))
{
    if (!services.preferences)
        services.preferences = std::make_shared<MemoryPreferencesStore>();
    if (!services.secrets)
        services.secrets = std::make_shared<KeychainSecretStore>(options_.credentialService);
    if (!services.transport)
        services.transport = std::make_shared<NetworkTransport>(options_.transferTimeout);
    if (!services.clock)
        services.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    transport_ = services.transport;
    auto store = std::make_unique<SessionStore>(services.preferences, services.secrets,
                                                sessionStorageKey(options_.url));
    auth_ = std::make_unique<AuthClient>(options_, transport_, std::move(store), services.clock);
    // Starts out with the publishable key; the listener below swaps in an access token once an
    // auth event brings a session.
    realtime_ = std::make_unique<RealtimeClient>(endpoints_.realtime, options_.publishableKey, options_.realtime);
    auto *realtime = realtime_.get();
    auth_->onAuthStateChange(realtime, [realtime, key = options_.publishableKey](const AuthState &state) {
        switch (state.event) {
        case AuthChangeEvent::InitialSession:
        case AuthChangeEvent::SignedIn:
        case AuthChangeEvent::TokenRefreshed:
            if (state.session)
                realtime->setAuth(state.session->accessToken);
            break;
        case AuthChangeEvent::SignedOut:
            // The signed-out user's token must not stay in use, so the connection falls back to
            // the anonymous key.
            realtime->setAuth(key);
            break;
        case AuthChangeEvent::UserUpdated:
        case AuthChangeEvent::PasswordRecovery:
            break;
        }
    });
}

BackendClient::~BackendClient() = default;

QCoro::Task<void> BackendClient::start()
{
    co_await auth_->loadStoredSession();
}

QCoro::Task<void> BackendClient::initialize(BackendOptions options, Services services)
{
    // The pointer is set before the stored session is loaded, so a second call made during that
    // load returns at once without waiting for it, and isInitialized() is already true.
    if (g_instance)
        co_return;
    g_instance = new BackendClient(std::move(options), std::move(services));
    co_await g_instance->start();
}

bool BackendClient::isInitialized()
{
    return g_instance != nullptr;
}

BackendClient &BackendClient::instance()
{
    if (!g_instance)
        throw core::ZumbelError(QStringLiteral("The backend client is not initialised"));
    return *g_instance;
}

QueryBuilder BackendClient::from(const QString &table)
{
    return QueryBuilder(this, table);
}

QCoro::Task<HttpResponse> BackendClient::sendAuthorized(HttpRequest request)
{
    // Awaited before the headers are looked at, so even a request with its own Authorization
    // header waits for this. Without a session the publishable key becomes the bearer token.
    const std::optional<QString> token = co_await auth_->validAccessToken();
    if (!request.hasHeader("Authorization"))
        setHeader(request.headers, "Authorization", "Bearer " + token.value_or(options_.publishableKey).toUtf8());
    if (!request.hasHeader("apikey"))
        setHeader(request.headers, "apikey", options_.publishableKey.toUtf8());
    co_return co_await transport_->send(std::move(request));
}

QCoro::Task<QJsonValue> BackendClient::rpc(QString name, QJsonObject args)
{
    HttpRequest request;
    request.method = "POST";
    // Encoding keeps the name a single path segment: "a/b" becomes "a%2Fb" instead of adding a
    // level to the path.
    request.url = QUrl(endpoints_.rest + QStringLiteral("/rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    setHeader(request.headers, "Content-Profile", "public");
    setHeader(request.headers, "Accept", "application/json");
    setHeader(request.headers, "Content-Type", "application/json");
    request.body = core::toJsonText(args);
    const HttpResponse response = co_await sendAuthorized(std::move(request));
    if (!response.ok())
        throw responseError(response);
    co_return restBody(response);
}

QCoro::Task<QJsonValue> BackendClient::invoke(QString name, std::optional<QJsonValue> body)
{
    // No body and a JSON null differ: the first sends neither body nor Content-Type, the second is
    // encoded and sent as JSON.
    std::optional<QByteArray> text;
    if (body)
        text = core::toJsonText(*body);
    auto calling = invokeText(std::move(name), std::move(text));
    co_return co_await std::move(calling);
}

QCoro::Task<QJsonValue> BackendClient::invoke(QString name, OrderedJsonFields fields)
{
    auto calling = invokeText(std::move(name), orderedJsonText(fields));
    co_return co_await std::move(calling);
}

QCoro::Task<QJsonValue> BackendClient::invokeText(QString name, std::optional<QByteArray> body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoints_.functions + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    if (body) {
        setHeader(request.headers, "Content-Type", "application/json");
        request.body = *body;
    }
    const HttpResponse response = co_await sendAuthorized(std::move(request));
    if (!response.ok())
        throw responseError(response);
    // Checked before the content type, so an empty answer gives null whatever type it declares.
    if (response.body.isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    // Lower-cased and searched by substring, so "Application/JSON; charset=utf-8" counts as JSON.
    // A missing type becomes empty text and falls through to the plain-text answer.
    const QByteArray type = response.header("Content-Type").value_or(QByteArray()).toLower();
    if (type.contains("json"))
        co_return core::parseJsonText(response.body, QStringLiteral("function answer"));
    // A page is something on the way answering in the function's place.
    if (type.contains("html"))
        throw pageAnswerError(response);
    co_return QJsonValue(QString::fromUtf8(response.body));
}

QCoro::Task<PhotosAnswer> BackendClient::callPhotos(OrderedJsonFields fields)
{
    const QString token = (co_await auth_->validAccessToken()).value_or(QString());
    bool placed = false;
    // Overwrites whatever the caller put under this name but keeps its position, so the written
    // order holds. Without a session the field is still sent, as an empty string.
    for (auto &field : fields) {
        if (field.first == QLatin1String("user_token")) {
            field.second = token;
            placed = true;
        }
    }
    if (!placed)
        fields.append({QStringLiteral("user_token"), token});

    const QByteArray key = options_.publishableKey.toUtf8();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoints_.functions + QStringLiteral("/photos"));
    setHeader(request.headers, "Authorization", "Bearer " + key);
    setHeader(request.headers, "apikey", key);
    setHeader(request.headers, "Content-Type", "application/json");
    request.body = orderedJsonText(fields);
    const HttpResponse response = co_await transport_->send(std::move(request));

    PhotosAnswer answer;
    answer.status = response.status;
    answer.body = response.body;
    // Only exactly 200 is parsed; for 201 or 404 the object stays empty, so callers must check the
    // status first. Malformed JSON yields a null document and throws just as an array does.
    if (response.status == 200) {
        const QJsonDocument doc = QJsonDocument::fromJson(response.body);
        if (!doc.isObject())
            throw core::DecodeError(QStringLiteral("photos answer"), QStringLiteral("not a JSON object"));
        answer.object = doc.object();
    }
    co_return answer;
}

} // namespace zumbel::platform::backend
