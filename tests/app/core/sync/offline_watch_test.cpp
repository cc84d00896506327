// What the program knows of the connection: requests refused at once while
// offline, a request under way given up when offline is reported, and the
// given-up writes that the drain must wait for.
#include "app/core/sync/offline_watch.h"
#include "platform/backend/transient.h"
#include "platform/core/errors.h"
#include "platform/desktop/fake_connectivity_source.h"
#include "tests/support/run_task.h"

#include <QCoroSignal>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using platform::desktop::ConnectionType;
using platform::desktop::FakeConnectivitySource;
using Use = OfflineWatch::Use;

namespace {

// A request that answers, or fails, when the test says so.
struct Pending {
    // The gate is a QObject only for its objectNameChanged signal, which Qt emits when the name
    // really changes. A second end() on the same Pending would therefore resume nothing.
    QObject gate;
    int started = 0;
    // Looked at only after the gate opens, so a test may start the request first and choose its
    // failure later, as long as that happens before end().
    std::exception_ptr failure;

    // The returned function counts a start only when it is called, which is how a test tells a
    // refused request (started stays 0) from one that went out. It holds this, so the Pending must
    // outlive the function and the request it started.
    std::function<QCoro::Task<QJsonValue>()> start(QJsonValue answer)
    {
        return [this, answer]() -> QCoro::Task<QJsonValue> {
            ++started;
            return answerLater(this, answer);
        };
    }
    // A static coroutine that takes its parameters by value: they live in the coroutine frame
    // across the wait, while the captures of the lambda in start() would end with the lambda.
    static QCoro::Task<QJsonValue> answerLater(Pending *self, QJsonValue answer)
    {
        co_await qCoro(&self->gate, &QObject::objectNameChanged);
        if (self->failure)
            std::rethrow_exception(self->failure);
        co_return answer;
    }
    void end() { gate.setObjectName(QStringLiteral("ended")); }
};

struct Outcome {
    bool done = false;
    QJsonValue answer;
    std::exception_ptr failure;
};

// Takes both arguments by value so that they live as long as the coroutine, whose own task begin()
// discards. An exception lands in out->failure, and done is set last, so a test that sees done can
// read either result.
QCoro::Task<void> record(QCoro::Task<QJsonValue> task, std::shared_ptr<Outcome> out)
{
    try {
        out->answer = co_await std::move(task);
    } catch (...) {
        out->failure = std::current_exception();
    }
    out->done = true;
}

// QCoro runs a task at once up to its first suspension, so a request refused without waiting
// already has done set when begin() returns.
std::shared_ptr<Outcome> begin(OfflineWatch &watch, Pending &request, Use use)
{
    auto out = std::make_shared<Outcome>();
    record(watch.send(request.start(QJsonValue(42)), use), out);
    return out;
}

std::shared_ptr<bool> settling(OfflineWatch &watch)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> task, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await std::move(task);
        *flag = true;
    }(watch.settled(), done);
    return done;
}

} // namespace

TEST(OfflineWatch, OfflineRequestsFailAtOnceAsUnreachableWithoutStarting)
{
    auto source = std::make_shared<FakeConnectivitySource>(platform::desktop::ConnectionTypes{ConnectionType::None});
    OfflineWatch watch(source);
    ASSERT_TRUE(waitUntil([&] { return watch.offline(); }));
    for (Use use : {Use::read, Use::write}) {
        Pending request;
        const auto out = begin(watch, request, use);
        EXPECT_TRUE(out->done);
        EXPECT_EQ(request.started, 0);
        EXPECT_TRUE(platform::backend::isTransient(out->failure)) << "queued or read from the copy, as unreachable";
    }

    // Back online, requests go out again and answer as they do.
    source->setTypes({ConnectionType::Ethernet});
    EXPECT_FALSE(watch.offline());
    Pending request;
    const auto out = begin(watch, request, Use::write);
    EXPECT_EQ(request.started, 1);
    EXPECT_FALSE(out->done);
    request.failure = std::make_exception_ptr(platform::core::BackendError(400, "23514", "refused"));
    request.end();
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    EXPECT_FALSE(platform::backend::isTransient(out->failure)) << "a refusal stays a refusal";

    OfflineWatch none;
    Pending plain;
    const auto answered = begin(none, plain, Use::write);
    plain.end();
    ASSERT_TRUE(waitUntil([&] { return answered->done; }));
    EXPECT_EQ(answered->answer, QJsonValue(42)) << "without a source never offline";
}

// The request may still land: the given-up write holds settled() until it
// ends, whether it answers or fails; a given-up read holds nothing.
TEST(OfflineWatch, ARequestUnderWayIsGivenUpWhenOfflineIsReported)
{
    struct Case {
        const char *what;
        Use use;
        bool fails;
        bool holdsSettled;
    };
    const Case cases[] = {
        {"a write that lands", Use::write, false, true},
        {"a write that fails", Use::write, true, true},
        {"a read", Use::read, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<FakeConnectivitySource>();
        OfflineWatch watch(source);
        Pending request;
        const auto out = begin(watch, request, c.use);
        // A second request of the same use that ends while still online must answer as usual; only
        // the one still open is given up below.
        Pending other;
        const auto answered = begin(watch, other, c.use);
        other.end();
        ASSERT_TRUE(waitUntil([&] { return answered->done; }));
        EXPECT_EQ(answered->answer, QJsonValue(42));
        EXPECT_FALSE(out->done);

        source->setTypes({ConnectionType::None});
        ASSERT_TRUE(waitUntil([&] { return out->done; }));
        EXPECT_TRUE(platform::backend::isTransient(out->failure));
        // Online again before settled() is asked, so that what holds it back can only be the
        // given-up write and not the offline state.
        source->setTypes({ConnectionType::Wifi});
        const auto settled = settling(watch);
        EXPECT_EQ(*settled, !c.holdsSettled);

        if (c.fails)
            request.failure = std::make_exception_ptr(platform::core::BackendError(0, "network", "reset"));
        request.end();
        EXPECT_TRUE(waitUntil([&] { return *settled; }));
    }
}
