// The updater against a loopback HTTP server.
#include "platform/desktop/appcast_updater.h"
#include "platform/desktop/update_error.h"
#include "tests/support/run_task.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace zumbel::platform::desktop;
using zumbel::test::runTask;
using zumbel::test::waitUntil;

namespace {

// The build number matters: 1.2.1+10 has to count as newer than this, and the whole text reappears
// in the User-Agent.
const QString kProgramVersion = QStringLiteral("1.2.1+9");

// Turns each call into one line of text, in call order, so a test can compare the entire list; an
// empty list means the user was shown nothing.
class RecordingPresenter : public UpdatePresenter {
public:
    void showUpdateAvailable(const AppcastItem &item, const QString &currentVersion) override
    {
        shown << QStringLiteral("available %1 over %2").arg(item.version, currentVersion);
    }
    void showUpToDate(const QString &currentVersion) override { shown << "up to date " + currentVersion; }
    void showCheckFailed(const QString &error) override { shown << "failed " + error; }

    QStringList shown;
};

// Builds one windows item per version, in the order given, which lets a test put the newest first
// or last. arg() fills all three %1 places with the same version, and an empty list still gives a
// well-formed feed.
QByteArray appcastWith(const QStringList &versions)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                     "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
    for (const QString &version : versions) {
        xml += QStringLiteral("<item><title>%1</title><enclosure url=\"https://updates.example/%1.exe\" "
                              "sparkle:version=\"%1\" sparkle:os=\"windows\"/></item>")
                   .arg(version)
                   .toUtf8();
    }
    return xml + "</channel></rss>";
}

// Serves the appcast at the fixed path and counts the requests.
class FeedServer {
public:
    FeedServer()
    {
        // The handler captures this and reads status and body at request time, so a test may set
        // them after construction, but the object must stay where it was built.
        server_.route(AppcastUpdater::kFeedPath, [this](const QHttpServerRequest &request) {
            // Counted before the status is looked at, so requests answered with an error count
            // too.
            ++hits;
            userAgent = request.value("User-Agent");
            if (status != QHttpServerResponse::StatusCode::Ok)
                return QHttpServerResponse(status);
            return QHttpServerResponse("application/xml", body);
        });
        // With no port given, the system picks a free one and listen() returns it, so servers in
        // different tests don't collide.
        port_ = server_.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    QByteArray body;
    QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok;
    int hits = 0;
    QByteArray userAgent;

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

// A loopback port nothing listens on.
QString closedBaseUrl()
{
    // Listening briefly makes the system hand out a free port; closing the probe then leaves that
    // port refusing connections.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Must be read before close(), since serverPort() returns 0 once the server no longer listens.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The presenter has to stay declared above the updater: members are initialised in that order, and
// the updater is built from the presenter.
struct Updater {
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    AppcastUpdater updater{kProgramVersion, presenter};
};

} // namespace

TEST(AppcastUpdater, FeedUrlIsTheHostFollowedByTheFixedPath)
{
    // Both forms of the host, with and without a trailing slash, must give the same URL with no
    // doubled slash.
    EXPECT_EQ(AppcastUpdater::feedUrlFor("https://updates.example"),
              QUrl("https://updates.example/staff/windows/appcast.xml"));
    EXPECT_EQ(AppcastUpdater::feedUrlFor("https://updates.example/"),
              QUrl("https://updates.example/staff/windows/appcast.xml"));
}

TEST(AppcastUpdater, ComparesTheNewestItemWithTheProgramVersion)
{
    struct Case {
        QStringList feed;
        bool foreground;
        QStringList expectedShown;
    };
    // The position in the feed must not matter, so 1.3.0+12 is found last as well as first. An
    // available update is shown in both modes, while being up to date is shown in the foreground
    // and kept silent in the background.
    const std::vector<Case> cases = {
        {{"1.2.0+5", "1.3.0+12"}, false, {"available 1.3.0+12 over 1.2.1+9"}},
        {{"1.3.0+12", "1.2.0+5"}, true, {"available 1.3.0+12 over 1.2.1+9"}},
        {{"1.2.1+10"}, false, {"available 1.2.1+10 over 1.2.1+9"}},
        {{"1.2.0+5", "1.2.1+9"}, true, {"up to date 1.2.1+9"}},
        {{"1.2.0+5", "1.2.1+9"}, false, {}},
        {{}, true, {"up to date 1.2.1+9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feed.join(", ").toStdString() + (c.foreground ? " foreground" : " background"));
        FeedServer server;
        server.body = appcastWith(c.feed);
        Updater u;
        QSignalSpy available(&u.updater, &AppcastUpdater::updateAvailable);
        QSignalSpy upToDate(&u.updater, &AppcastUpdater::upToDate);
        u.updater.setFeedUrl(AppcastUpdater::feedUrlFor(server.baseUrl()));

        // checkForUpdates takes a background flag, hence the negation.
        runTask(u.updater.checkForUpdates(!c.foreground));
        // The task may end before the outcome is known, so the test waits for a signal. Either one
        // ends the wait, and upToDate is expected even in the silent background case, where shown
        // stays empty.
        ASSERT_TRUE(waitUntil([&] { return available.count() + upToDate.count() == 1; }));
        EXPECT_EQ(u.presenter->shown, c.expectedShown);
        EXPECT_EQ(server.hits, 1);
        EXPECT_EQ(server.userAgent, "ZumbelStaff/1.2.1+9");
    }
}

TEST(AppcastUpdater, UnsetHostMakesNoRequest)
{
    FeedServer server;
    Updater u;
    try {
        // With no host the URL is the bare path, as the message below shows, and it has to be
        // refused here, before a check can use it.
        u.updater.setFeedUrl(AppcastUpdater::feedUrlFor(QString()));
        FAIL() << "an unset host was accepted";
    } catch (const UpdateError &error) {
        EXPECT_EQ(error.message(), "No update host is set (feed URL \"/staff/windows/appcast.xml\")");
    }
    // The refused URL must not be kept, so there is still no feed. Unlike a network failure, this
    // throws in the background as well.
    for (bool background : {true, false}) {
        try {
            runTask(u.updater.checkForUpdates(background));
            FAIL() << "a check without a feed went ahead";
        } catch (const UpdateError &error) {
            EXPECT_EQ(error.message(), "No update feed is set");
        }
    }
    // A URL is refused for its scheme too: the ftp one has a host and the right path.
    EXPECT_THROW(u.updater.setFeedUrl(QUrl("file:///tmp/appcast.xml")), UpdateError);
    EXPECT_THROW(u.updater.setFeedUrl(QUrl("ftp://updates.example/staff/windows/appcast.xml")), UpdateError);
    EXPECT_TRUE(u.presenter->shown.isEmpty());
    EXPECT_EQ(server.hits, 0);
}

TEST(AppcastUpdater, BackgroundFailuresAreReportedNotThrown)
{
    Updater u;
    QSignalSpy failed(&u.updater, &AppcastUpdater::checkFailed);
    u.updater.setFeedUrl(AppcastUpdater::feedUrlFor(closedBaseUrl()));

    // The task itself must end normally; the failure arrives through checkFailed, possibly later,
    // which is why the next line waits.
    EXPECT_NO_THROW(runTask(u.updater.checkForUpdates(true)));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    const QString error = failed.first().at(0).toString();
    // The port differs from run to run and the network error text follows the colon, so the fixed
    // parts are matched separately.
    EXPECT_TRUE(error.startsWith("Update feed http://127.0.0.1:")) << error.toStdString();
    EXPECT_TRUE(error.contains("could not be read: ")) << error.toStdString();
    EXPECT_TRUE(u.presenter->shown.isEmpty());
}

TEST(AppcastUpdater, ForegroundFailuresShowTheErrorAndThrow)
{
    struct Case {
        const char *what;
        QHttpServerResponse::StatusCode status;
        QByteArray body;
        QString expectedEnd;
    };
    const std::vector<Case> cases = {
        {"missing feed", QHttpServerResponse::StatusCode::NotFound, {}, "could not be read: "},
        {"not an appcast", QHttpServerResponse::StatusCode::Ok, "<html></html>", "The update feed is not an appcast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FeedServer server;
        server.status = c.status;
        server.body = c.body;
        Updater u;
        QSignalSpy failed(&u.updater, &AppcastUpdater::checkFailed);
        u.updater.setFeedUrl(AppcastUpdater::feedUrlFor(server.baseUrl()));
        try {
            runTask(u.updater.checkForUpdates(false));
            FAIL() << "the check succeeded";
        } catch (const UpdateError &error) {
            // A contains check, because in the missing feed case the network error text follows
            // the expected words.
            EXPECT_TRUE(error.message().contains(c.expectedEnd)) << error.message().toStdString();
            // The presenter must get the same message that the exception carries, once.
            EXPECT_EQ(u.presenter->shown, QStringList{"failed " + error.message()});
        }
        // The checkFailed signal belongs to background checks; a foreground failure is reported by
        // the presenter and the exception.
        EXPECT_EQ(failed.count(), 0);
    }

    // The remaining way to fail: no server answers at all. Just the number of messages is checked,
    // as their text depends on the port.
    Updater unreachable;
    unreachable.updater.setFeedUrl(AppcastUpdater::feedUrlFor(closedBaseUrl()));
    EXPECT_THROW(runTask(unreachable.updater.checkForUpdates(false)), UpdateError);
    EXPECT_EQ(unreachable.presenter->shown.size(), 1);
}

TEST(AppcastUpdater, ChecksAgainOnTheSchedule)
{
    FeedServer server;
    // Older than 1.2.1+9, so the scheduled checks end as up to date and have nothing to show.
    server.body = appcastWith({"1.0.0"});
    Updater u;
    EXPECT_THROW(u.updater.setScheduledCheckInterval(-1), UpdateError);
    u.updater.setFeedUrl(AppcastUpdater::feedUrlFor(server.baseUrl()));
    u.updater.setScheduledCheckInterval(14400);
    EXPECT_EQ(u.updater.scheduledCheckInterval(), 14400);

    u.updater.setScheduledCheckInterval(1);
    // No check is started by hand in this test, so the hits come from the schedule, and a second
    // one shows that it repeats.
    EXPECT_TRUE(waitUntil([&] { return server.hits >= 2; }, std::chrono::seconds(10)));
    u.updater.setScheduledCheckInterval(0);
    EXPECT_TRUE(u.presenter->shown.isEmpty()); // background: nothing to show when up to date
}

TEST(AppcastUpdater, ClosingTheUpdaterDuringACheckEndsItQuietly)
{
    // A server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets open, so the request stays unanswered instead of failing on a
    // dropped connection. Declared after the server, it is destroyed first, before the server
    // would delete its child sockets itself.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.hasPendingConnections())
            held.emplace_back(silent.nextPendingConnection());
    });

    // Held separately from the updater so that its record can still be read after the updater is
    // gone.
    auto presenter = std::make_shared<RecordingPresenter>();
    auto updater = std::make_unique<AppcastUpdater>(kProgramVersion, presenter);
    updater->setFeedUrl(AppcastUpdater::feedUrlFor(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    // This has to return although no reply will ever come, so a background check's task cannot
    // wait for the feed.
    runTask(updater->checkForUpdates(true));
    // An accepted connection proves that the check is under way when the updater is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    updater.reset();
    // Gives events left over from the aborted request a chance to run, so a late callback would
    // show up here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->shown.isEmpty());
}
