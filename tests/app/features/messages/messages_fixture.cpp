/*
 * Signs the application in as the staff member of a messaging school and carries out the steps its
 * screen tests share. All requests of the client pass through one transport that a test can switch
 * off and on while the application runs. The helpers wait for a visible result, such as a tile or
 * a joined channel, and record a failure if it does not come.
 */
#include "tests/app/features/messages/messages_fixture.h"

#include "app/features/auth/auth_providers.h"
#include "platform/backend/network_transport.h"
#include "platform/core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zumbel::test {

// The switch is read at every request, so a test may turn it in the middle of a run. When it is
// set nothing is sent, and the error with status 0 stands for no HTTP answer at all.
QCoro::Task<platform::backend::HttpResponse> SwitchableTransport::send(platform::backend::HttpRequest request)
{
    if (unreachable)
        throw platform::core::BackendError(0, {}, QStringLiteral("Connection refused"));
    if (!inner_)
        inner_ = std::make_unique<platform::backend::NetworkTransport>(std::chrono::seconds(5));
    platform::backend::HttpResponse response = co_await inner_->send(std::move(request));
    co_return response;
}

AppTestScope::Options TransportHolder::options() const
{
    AppTestScope::Options options;
    options.transport = transport;
    return options;
}

// TransportHolder is the first base, so its transport exists when options() is passed to the
// second. The school is a member and is built after both, hence the sign-in in the body.
MessagesFixture::MessagesFixture(const QString &role, bool classBound)
    : AppScreenFixture(TransportHolder::options()), m(role, classBound)
{
    runTask(authNotifierProvider.notifier(scope.container())
                ->signInWithEmail(m.school.staff.email, m.school.staff.password));
    waitFor(QStringLiteral("/home"));
}

void MessagesFixture::openList()
{
    router->go(QStringLiteral("/messages"));
    waitFor(QStringLiteral("/messages"));
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("threadTile_") + m.aboutAnn) != nullptr; }));
}

bool MessagesFixture::waitJoined(const QString &channelName)
{
    const bool joined = waitUntil(
        [&] {
            for (const auto &channel : scope.client().realtime().channels())
                if (channel->name() == channelName &&
                    channel->state() == platform::backend::RealtimeChannel::State::Joined)
                    return true;
            return false;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(joined) << channelName.toStdString();
    return joined;
}

// The assertion leaves just this helper; the calling test goes on.
void MessagesFixture::clickInModal(const QString &name)
{
    auto *widget = inModal(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
}

QString parentPosts(const TestUser &parent, const QString &threadId, const QString &body)
{
    const HttpReply reply = requestAs(
        parent.accessToken, "POST", QStringLiteral("/rest/v1/messages?select=id"),
        QJsonDocument(QJsonObject{{"thread_id", threadId}, {"sender_id", parent.id}, {"body", body}}).toJson(),
        {{"Prefer", "return=representation"}, {"Content-Type", "application/json"}});
    EXPECT_EQ(reply.status, 201) << reply.body.constData();
    return reply.json().toArray().at(0)[QStringLiteral("id")].toString();
}

} // namespace zumbel::test
