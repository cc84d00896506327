// The splash screen shows for as long as the first load of the signed-in
// state takes; its own pause, on a clock the test moves, moves nothing.
#include "platform/backend/network_transport.h"
#include "tests/app/support/app_screen_fixture.h"
#include "tests/app/support/staff_school.h"
#include "tests/support/manual_pauses.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using namespace std::chrono_literals;

namespace {

// Qt's network, with the REST reads held back until the test lets them go.
class HeldReads final : public platform::backend::HttpTransport {
public:
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        const bool read = request.url.path().startsWith(QStringLiteral("/rest/v1/"));
        if (read)
            ++waiting;
        while (read && held) {
            auto tick = QCoro::sleepFor(5ms);
            co_await std::move(tick);
        }
        if (read)
            --waiting;
        auto sent = network_.send(std::move(request));
        co_return co_await std::move(sent);
    }

    bool held = true;
    int waiting = 0;

private:
    platform::backend::NetworkTransport network_{std::chrono::seconds(20)};
};

// Options for a start with a stored session whose first load reads through reads.
AppTestScope::Options storedSession(const std::shared_ptr<HeldReads> &reads)
{
    const StaffSchool school = freshStaffSchool(QStringLiteral("admin"));
    AppTestScope::Options options;
    {
        AppTestScope signedIn;
        signIn(signedIn, school.staff);
        options = signedIn.restartOptions();
    }
    options.transport = reads;
    return options;
}

TEST(SplashScreen, AFirstLoadShorterThanThePauseLeavesAtOnceAndThePauseMovesNothing)
{
    auto reads = std::make_shared<HeldReads>();
    const AppTestScope::Options options = storedSession(reads);
    ManualPauses pauses;
    AppScreenFixture f(options);
    ASSERT_TRUE(waitUntil([&] { return reads->waiting > 0; }));
    ASSERT_EQ(pauses.pending().size(), 1);
    EXPECT_EQ(pauses.pending().front().count(), 1800);
    EXPECT_EQ(f.router->location(), "/splash");

    // The load alone moves on, while the pause still runs.
    reads->held = false;
    ASSERT_TRUE(f.waitFor("/home"));
    EXPECT_EQ(pauses.pending().size(), 1);
    pauses.advance(1800ms);
    ASSERT_TRUE(waitUntil([&] { return pauses.ended() == 1; }));
    EXPECT_EQ(f.router->location(), "/home");
}

TEST(SplashScreen, AFirstLoadLongerThanThePauseKeepsTheSplashUntilItEnds)
{
    auto reads = std::make_shared<HeldReads>();
    const AppTestScope::Options options = storedSession(reads);
    ManualPauses pauses;
    AppScreenFixture f(options);
    ASSERT_TRUE(waitUntil([&] { return reads->waiting > 0; }));
    ASSERT_EQ(pauses.pending().size(), 1);
    pauses.advance(1800ms);
    ASSERT_TRUE(waitUntil([&] { return pauses.ended() == 1; }));
    EXPECT_EQ(f.router->location(), "/splash");
    EXPECT_NE(f.find("splashScreen"), nullptr);

    reads->held = false;
    EXPECT_TRUE(f.waitFor("/home"));
}

} // namespace
