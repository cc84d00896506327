// Realtime delivery against the stand-in: the time from a posted message to
// its push on one subscriber's socket, with 0, 1,000 and 3,000 other sockets
// that joined with the public key only, and with 200 sockets of one account:
// all with one token, and each with a session (and token) of its own.
// Each figure after the first is also given as a ratio to the first.
//
// The other sockets are served by a thread of their own here, so that what is
// measured is the stand-in's work, not this process's event loop over them.
// Uses the stand-in named by ZUMBEL_TEST_BACKEND_INFO (as
// zumbel_backend_fixture_ctl start writes it) or starts one of its own. Every
// socket is on loopback; their number is fixed and each wait is bounded. Both
// processes need file descriptors for every socket: the soft limit is raised
// to the hard one, and the run stops when that is too low.
#include "bench/event_wait.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/backend_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace zumbel::test;
using zumbel::bench::waitForEvent;
using namespace std::chrono_literals;

namespace {

constexpr int kMostSockets = 3000 + 200 + 1;
constexpr int kOpenAtOnce = 200; // sockets opened per batch
constexpr int kWarmUp = 3; // posts before timing, after the crowd changed

QByteArray compactJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The stand-in this run uses: the one named in the environment, or one
// started here and stopped at exit.
struct StandIn {
    StandIn()
    {
        if (qEnvironmentVariableIsSet("ZUMBEL_TEST_BACKEND_INFO"))
            return;
        const QString dir = QDir::temp().filePath(QStringLiteral("zumbel-bench-realtime-%1").arg(::getpid()));
        const BackendInfo info = BackendProcess::start(dir);
        own = info;
        BackendProcess::writeInfo(info, dir + QStringLiteral(".json"));
        qputenv("ZUMBEL_TEST_BACKEND_INFO", (dir + QStringLiteral(".json")).toUtf8());
    }
    ~StandIn()
    {
        if (!own)
            return;
        BackendProcess::stop(own->pid);
        QDir(own->dataDir).removeRecursively();
        QFile::remove(own->dataDir + QStringLiteral(".log"));
        QFile::remove(own->dataDir + QStringLiteral(".json"));
    }
    std::optional<BackendInfo> own;
};

// One client socket on the 1.0.0 serializer.
class Client {
public:
    Client()
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString &text) {
            const QJsonObject f = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = f.value(QStringLiteral("event")).toString();
            const bool heartbeat = f.value(QStringLiteral("topic")).toString() == QLatin1String("phoenix");
            if (event == QLatin1String("phx_reply") && !heartbeat) {
                replied = true;
                joined = f.value(QStringLiteral("payload")).toObject().value(QStringLiteral("status")).toString() ==
                    QLatin1String("ok");
            } else if (event == QLatin1String("postgres_changes")) {
                lastBody = f.value(QStringLiteral("payload"))
                               .toObject()
                               .value(QStringLiteral("data"))
                               .toObject()
                               .value(QStringLiteral("record"))
                               .toObject()
                               .value(QStringLiteral("body"))
                               .toString();
            }
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, &socket_, [this] { closed = true; });
        QObject::connect(&socket_, &QWebSocket::connected, &socket_,
                         [this] { socket_.sendTextMessage(QString::fromUtf8(joinFrame_)); });
    }
    // Opens the socket and joins one channel on messages once connected;
    // token empty: the public key only.
    void open(const QString &topic, const QString &token, const QString &filter = {})
    {
        const BackendInfo &b = backend();
        QJsonObject binding{{"event", "*"}, {"schema", "public"}, {"table", "messages"}};
        if (!filter.isEmpty())
            binding.insert("filter", filter);
        QJsonObject payload{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}}};
        if (!token.isEmpty())
            payload.insert("access_token", token);
        joinFrame_ = compactJson({{"topic", "realtime:" + topic},
                                  {"event", "phx_join"},
                                  {"payload", payload},
                                  {"ref", "1"},
                                  {"join_ref", "1"}});
        QString url = b.apiUrl + QStringLiteral("/realtime/v1/websocket?apikey=%1&vsn=1.0.0").arg(b.publishableKey);
        url.replace(0, 4, QStringLiteral("ws"));
        socket_.open(QUrl(url));
    }
    void heartbeat()
    {
        socket_.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
    }
    // Sends the join again (after a refusal).
    void rejoin()
    {
        replied = false;
        socket_.sendTextMessage(QString::fromUtf8(joinFrame_));
    }
    bool replied = false;
    bool joined = false;
    bool closed = false;
    QString lastBody;

private:
    QWebSocket socket_;
    QByteArray joinFrame_;
};

struct Scene {
    QString school, thread;
    TestUser staff, parent;
    std::unique_ptr<Client> subscriber;
};

Scene &scene()
{
    static StandIn standIn;
    static Scene shared = [] {
        Scene s;
        s.school = createSchool();
        s.staff = signUpUser(QStringLiteral("bench-rt-staff"));
        grantRole(s.staff, s.school, QStringLiteral("admin"));
        s.parent = signUpUser(QStringLiteral("bench-rt-parent"));
        grantRole(s.parent, s.school, QStringLiteral("parent"));
        s.thread = serviceRequest("POST", QStringLiteral("/rest/v1/message_threads?select=id"),
                                  compactJson({{"school_id", s.school}}), {{"Prefer", "return=representation"}})
                       .json()
                       .toArray()
                       .at(0)
                       .toObject()
                       .value(QStringLiteral("id"))
                       .toString();
        s.subscriber = std::make_unique<Client>();
        s.subscriber->open(QStringLiteral("bench-thread"), s.staff.accessToken, "thread_id=eq." + s.thread);
        // The stand-in closes a socket that says nothing for a minute.
        auto *beat = new QTimer(QCoreApplication::instance());
        QObject::connect(beat, &QTimer::timeout, beat, [client = s.subscriber.get()] { client->heartbeat(); });
        beat->start(20s);
        waitForEvent([&] { return s.subscriber->replied || s.subscriber->closed; }, 30s);
        return s;
    }();
    return shared;
}

bool enoughDescriptors()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur >= rlim_t(kMostSockets + 256);
}

// Tokens of count sessions of user, each signed in on its own.
QStringList sessionTokens(const TestUser &user, int count)
{
    static QHash<QString, QStringList> made;
    QStringList &tokens = made[user.id];
    while (tokens.size() < count) {
        const HttpReply r = request("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                    compactJson({{"email", user.email}, {"password", user.password}}));
        if (r.status != 200)
            return {};
        tokens << r.json().toObject().value(QStringLiteral("access_token")).toString();
    }
    return tokens.mid(0, count);
}

// count sockets joined with tokens in turn (none: the public key only), opened in batches.
bool openCrowd(std::vector<std::unique_ptr<Client>> &crowd, int count, const QStringList &tokens, const QString &label)
{
    for (int done = 0; done < count; done += kOpenAtOnce) {
        const size_t first = crowd.size();
        for (int i = done; i < std::min(count, done + kOpenAtOnce); ++i) {
            crowd.push_back(std::make_unique<Client>());
            crowd.back()->open(QStringLiteral("%1-%2").arg(label).arg(i),
                               tokens.isEmpty() ? QString() : tokens.at(i % tokens.size()));
        }
        const auto allReplied = [&] {
            for (size_t i = first; i < crowd.size(); ++i) {
                if (!crowd[i]->replied || crowd[i]->closed)
                    return false;
            }
            return true;
        };
        if (!waitForEvent(allReplied, 60s))
            return false;
        // The places of a run before are given back while the stand-in closes
        // its sockets: a refused join is sent again, for a while.
        for (int attempt = 0;; ++attempt) {
            bool refused = false;
            for (size_t i = first; i < crowd.size(); ++i)
                refused |= !crowd[i]->joined;
            if (!refused)
                break;
            if (attempt == 30)
                return false;
            waitForEvent([] { return false; }, 1s);
            for (size_t i = first; i < crowd.size(); ++i) {
                if (!crowd[i]->joined)
                    crowd[i]->rejoin();
            }
            if (!waitForEvent(allReplied, 60s))
                return false;
        }
    }
    return true;
}

// One message posted by the staff member; true once the subscriber has it.
bool postAndAwait(const Scene &s, int n)
{
    const QString body = QStringLiteral("bench %1").arg(n);
    const HttpReply r = requestAs(s.staff.accessToken, "POST", QStringLiteral("/rest/v1/messages"),
                                  compactJson({{"thread_id", s.thread}, {"sender_id", s.staff.id}, {"body", body}}));
    if (r.status != 201)
        return false;
    return waitForEvent([&] { return s.subscriber->lastBody == body; }, 60s);
}

// The other clients, on a thread of their own as other processes' would be:
// their sockets stay out of the subscriber's event loop.
class Crowd {
public:
    Crowd()
    {
        // Heartbeats as clients send them, so the stand-in keeps the sockets open.
        beat_.setInterval(20s);
        QObject::connect(&beat_, &QTimer::timeout, &home_, [this] {
            for (const auto &c : clients_)
                c->heartbeat();
        });
        beat_.moveToThread(&thread_);
        home_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &beat_, [this] { beat_.start(); }, Qt::BlockingQueuedConnection);
    }
    ~Crowd()
    {
        QMetaObject::invokeMethod(
            &home_,
            [this] {
                beat_.stop();
                clients_.clear();
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool open(int count, const QStringList &tokens, const QString &label)
    {
        bool ok = false;
        QMetaObject::invokeMethod(
            &home_, [&] { ok = openCrowd(clients_, count, tokens, label); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    size_t size() const { return clients_.size(); }

private:
    QThread thread_;
    QObject home_;
    QTimer beat_;
    std::vector<std::unique_ptr<Client>> clients_;
};

double baselineMs = 0;

void BM_RealtimeDelivery(benchmark::State &state)
{
    if (!enoughDescriptors()) {
        state.SkipWithError("the file descriptor limit is too low for the sockets (ulimit -n)");
        return;
    }
    Scene &s = scene();
    if (!s.subscriber->replied) {
        state.SkipWithError("the subscriber did not join");
        return;
    }
    const int anonymous = int(state.range(0));
    const int ofOneAccount = int(state.range(1));
    const int sessions = int(state.range(2));
    const QStringList tokens = sessions <= 1 ? QStringList{s.parent.accessToken} : sessionTokens(s.parent, sessions);
    if (tokens.size() != std::max(sessions, 1)) {
        state.SkipWithError("the account's sessions could not be signed in");
        return;
    }
    auto crowd = std::make_unique<Crowd>();
    if (!crowd->open(anonymous, {}, QStringLiteral("anon")) ||
        !crowd->open(ofOneAccount, tokens, QStringLiteral("parent"))) {
        state.SkipWithError("the other sockets did not all join");
        return;
    }
    static int posted = 0;
    for (int i = 0; i < kWarmUp; ++i) {
        if (!postAndAwait(s, ++posted)) {
            state.SkipWithError("a change was not delivered");
            return;
        }
    }
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!postAndAwait(s, ++posted)) {
            state.SkipWithError("a change was not delivered");
            break;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double meanMs = state.iterations() > 0 ? totalMs / double(state.iterations()) : 0;
    if (anonymous == 0 && ofOneAccount == 0)
        baselineMs = meanMs;
    if (baselineMs > 0)
        state.counters["x_of_none"] = meanMs / baselineMs;
    state.counters["sockets"] = double(crowd->size());
    crowd.reset();
    // The stand-in notices the closed sockets before the next run.
    waitForEvent([] { return false; }, 2s);
}

} // namespace

// {anonymous sockets, sockets of one account, that account's sessions (tokens)};
// the first is the baseline.
BENCHMARK(BM_RealtimeDelivery)
    ->ArgNames({"anonymous", "one_account", "sessions"})
    ->Args({0, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({3000, 0, 0})
    ->Args({0, 200, 1})
    ->Args({0, 200, 200})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
