/*
 * Fetches the update feed, compares its newest item with the running version and reports the
 * outcome through signals and the presenter. Foreground calls, background calls and the timer all
 * end in check(), which awaits fetch() and throws on failure. Since the updater can be destroyed
 * while a check is suspended, each coroutine that goes on to use members after waiting holds its
 * own copy of the alive_ flag and tests it first.
 */
#include "platform/desktop/appcast_updater.h"

#include "platform/desktop/update_error.h"
#include "platform/desktop/version_compare.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zumbel::platform::desktop {

namespace {

constexpr int kTransferTimeoutMs = 30000;

bool isFeedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

} // namespace

QUrl AppcastUpdater::feedUrlFor(const QString &updateHostBaseUrl)
{
    QString base = updateHostBaseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1String(kFeedPath));
}

AppcastUpdater::AppcastUpdater(QString currentVersion, std::shared_ptr<UpdatePresenter> presenter, QObject *parent)
    : QObject(parent), currentVersion_(std::move(currentVersion)), presenter_(std::move(presenter)),
      network_(new QNetworkAccessManager(this))
{
    schedule_.setSingleShot(false);
    connect(&schedule_, &QTimer::timeout, this, &AppcastUpdater::startInBackground);
}

// The flag is cleared before the aborts, so a check that resumes because of one already sees the
// updater as gone. Its copy of the shared pointer keeps the flag readable.
AppcastUpdater::~AppcastUpdater()
{
    *alive_ = false;
    // Checks in flight end now, seeing that the updater is gone.
    for (QNetworkReply *reply : network_->findChildren<QNetworkReply *>())
        reply->abort();
}

void AppcastUpdater::setFeedUrl(const QUrl &url)
{
    if (!isFeedUrl(url)) {
        // User name and password are stripped, as this text can end up in a dialog or log.
        throw UpdateError(
            QStringLiteral("No update host is set (feed URL \"%1\")").arg(url.toString(QUrl::RemoveUserInfo)));
    }
    feedUrl_ = url;
}

void AppcastUpdater::setScheduledCheckInterval(int seconds)
{
    if (seconds < 0)
        throw UpdateError(QStringLiteral("Update check interval cannot be negative: %1").arg(seconds));
    intervalSeconds_ = seconds;
    if (seconds == 0) {
        schedule_.stop();
        return;
    }
    // The first check comes after one full interval, and setting the interval again restarts the
    // wait.
    schedule_.start(std::chrono::seconds(seconds));
}

QCoro::Task<void> AppcastUpdater::checkForUpdates(bool inBackground)
{
    if (!isFeedUrl(feedUrl_))
        throw UpdateError(QStringLiteral("No update feed is set"));
    if (inBackground) {
        startInBackground();
        co_return;
    }
    co_await check(true);
}

void AppcastUpdater::startInBackground()
{
    // Runs on by itself; the task object may go.
    runInBackground();
}

QCoro::Task<void> AppcastUpdater::runInBackground()
{
    const std::shared_ptr<bool> alive = alive_;
    QString failure;
    try {
        co_await check(false);
    } catch (const std::exception &error) {
        // The error is kept as text and reported below, where the flag is tested before the signal
        // is emitted. Nobody awaits this task, so an exception leaving it would go unnoticed.
        failure = core::errorText(error);
    }
    if (*alive && !failure.isEmpty())
        emit checkFailed(failure);
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::check(bool foreground)
{
    const std::shared_ptr<bool> alive = alive_;
    // Copied so that setFeedUrl() during the fetch does not affect a check under way.
    const QUrl url = feedUrl_;
    QString failure;
    UpdateCheckResult result;
    try {
        if (!isFeedUrl(url))
            throw UpdateError(QStringLiteral("No update feed is set"));
        const QByteArray body = co_await fetch(url);
        result.newest = Appcast::parse(body).newest();
        // Without a matching item nothing is available. fetch() throws once the updater is gone,
        // so currentVersion_ is not reached then.
        result.updateAvailable = result.newest && compareVersions(result.newest->version, currentVersion_) > 0;
    } catch (const std::exception &error) {
        failure = core::errorText(error);
    }
    // Must come before any use of the presenter or a signal, as both belong to the updater.
    if (!*alive)
        throw UpdateError(QStringLiteral("The updater was closed"));
    if (!failure.isEmpty()) {
        // A background failure shows no dialog; the exception carries it to runInBackground(),
        // which emits checkFailed.
        if (foreground && presenter_)
            presenter_->showCheckFailed(failure);
        throw UpdateError(failure);
    }
    if (result.updateAvailable) {
        emit updateAvailable(result.newest->version);
        // Shown for background checks too, unlike the up-to-date message below.
        if (presenter_)
            presenter_->showUpdateAvailable(*result.newest, currentVersion_);
    } else {
        // Also emitted when the feed holds no item for this system.
        emit upToDate();
        if (foreground && presenter_)
            presenter_->showUpToDate(currentVersion_);
    }
    co_return result;
}

QCoro::Task<QByteArray> AppcastUpdater::fetch(QUrl url)
{
    const std::shared_ptr<bool> alive = alive_;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZumbelStaff/") + currentVersion_);
    QNetworkReply *reply = network_->get(request);
    co_await reply;
    reply->deleteLater();
    if (!*alive)
        throw UpdateError(QStringLiteral("The updater was closed"));
    // The address goes into error messages, so credentials and query are left out.
    const QString where = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (reply->error() != QNetworkReply::NoError) {
        throw UpdateError(QStringLiteral("Update feed %1 could not be read: %2").arg(where, reply->errorString()));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only 200 counts; another status without a network error, such as 204, is refused before its
    // body is parsed.
    if (status != 200)
        throw UpdateError(QStringLiteral("Update feed %1 answered HTTP %2").arg(where).arg(status));
    co_return reply->readAll();
}

} // namespace zumbel::platform::desktop

#include "moc_appcast_updater.cpp"
