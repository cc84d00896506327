// The one client of the hosted backend: table queries and remote procedures,
// edge functions, the direct "photos" function call and the auth service,
// every request with credentials added by one wrapper.
#pragma once

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_options.h"
#include "platform/backend/http_transport.h"
#include "platform/backend/preferences_store.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/secret_store.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <memory>

namespace zumbel::platform::backend {

// Fields of a JSON object in the order they are written.
using OrderedJsonFields = QList<QPair<QString, QJsonValue>>;

// An answer of the "photos" function: status 200 carries its JSON object;
// any other status carries the body only, unparsed.
struct PhotosAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject object;
};

class BackendClient {
public:
    // Parts the client uses; each left empty gets the default (application
    // preferences start in memory until the app plugs in its own store).
    struct Services {
        std::shared_ptr<PreferencesStore> preferences;
        std::shared_ptr<SecretStore> secrets; // default: the OS credential store
        std::shared_ptr<HttpTransport> transport; // default: Qt network with the transfer timeout
        std::function<qint64()> clock; // default: the system clock, ms since the epoch
    };

    explicit BackendClient(BackendOptions options, Services services = {});
    ~BackendClient();
    BackendClient(const BackendClient &) = delete;
    BackendClient &operator=(const BackendClient &) = delete;

    // Loads the stored session; its refresh, if due, runs on in the background.
    QCoro::Task<void> start();

    // The process-wide client: made and started by the first call; later calls are skipped.
    static QCoro::Task<void> initialize(BackendOptions options, Services services = {});
    static bool isInitialized();
    // Throws when initialize() has not been called.
    static BackendClient &instance();

    const BackendOptions &options() const { return options_; }
    const BackendEndpoints &endpoints() const { return endpoints_; }
    AuthClient &auth() { return *auth_; }
    // The realtime connection; it follows the auth events: the access token on
    // the initial session, sign-in and refresh, the publishable key on sign-out.
    RealtimeClient &realtime() { return *realtime_; }
    std::shared_ptr<RealtimeChannel> channel(const QString &name) { return realtime_->channel(name); }
    void removeChannel(const std::shared_ptr<RealtimeChannel> &channel) { realtime_->removeChannel(channel); }

    QueryBuilder from(const QString &table);
    // Expires when the client goes: work that outlives the screen that began
    // it (a test's scope, a closed window) asks before its next request.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }
    // POST /rest/v1/rpc/<name> with named arguments; answers the function's JSON value.
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject args = {});
    // POST /functions/v1/<name> with the user's credentials. A status outside
    // 200-299 fails; the answer is its JSON, its text, or null when empty.
    QCoro::Task<QJsonValue> invoke(QString name, std::optional<QJsonValue> body = std::nullopt);
    // The same with a JSON object body whose keys keep the given order.
    QCoro::Task<QJsonValue> invoke(QString name, OrderedJsonFields fields);
    // The "photos" function, called with the publishable key as bearer and
    // apikey and the user's access token as the "user_token" field (filled in
    // here; added last when absent). An expired session is refreshed first.
    QCoro::Task<PhotosAnswer> callPhotos(OrderedJsonFields fields);

    // The request wrapper: refreshes an expired session, then adds
    // "Authorization" and "apikey" where the request has none, then sends.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request);

private:
    QCoro::Task<QJsonValue> invokeText(QString name, std::optional<QByteArray> body);

    BackendOptions options_;
    BackendEndpoints endpoints_;
    std::shared_ptr<HttpTransport> transport_;
    std::unique_ptr<AuthClient> auth_;
    std::unique_ptr<RealtimeClient> realtime_;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

// Writes the fields as a compact JSON object, keeping their order.
QByteArray orderedJsonText(const OrderedJsonFields &fields);

} // namespace zumbel::platform::backend
