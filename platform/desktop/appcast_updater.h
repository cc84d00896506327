// The updater: reads the appcast feed, compares its newest version with the
// program's, checks again on a schedule, and shows its own dialogs. Installing
// is left to the person (the dialog only opens the download link).
#pragma once

#include "platform/desktop/appcast.h"
#include "platform/desktop/update_presenter.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace zumbel::platform::desktop {

struct UpdateCheckResult {
    // The feed's newest item for this system, if it has one.
    std::optional<AppcastItem> newest;
    bool updateAvailable = false;
};

class AppcastUpdater : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kFeedPath = "/staff/windows/appcast.xml";

    // The feed on an update host: base URL (a deployment setting) and the fixed
    // path. An empty base gives a URL setFeedUrl refuses.
    static QUrl feedUrlFor(const QString &updateHostBaseUrl);

    AppcastUpdater(QString currentVersion, std::shared_ptr<UpdatePresenter> presenter, QObject *parent = nullptr);
    ~AppcastUpdater() override;

    QString currentVersion() const { return currentVersion_; }
    QUrl feedUrl() const { return feedUrl_; }
    // Throws UpdateError unless url is an absolute http or https URL with a host.
    void setFeedUrl(const QUrl &url);
    // Seconds between background checks; 0 stops them. Throws UpdateError below 0.
    void setScheduledCheckInterval(int seconds);
    int scheduledCheckInterval() const { return intervalSeconds_; }

    // In the background: starts a check and completes at once; a newer version
    // shows the update dialog, a failure is reported through checkFailed.
    // In the foreground: completes when the check is done, shows the outcome
    // in a dialog and throws UpdateError when the check failed.
    // Throws UpdateError at once when no feed is set.
    QCoro::Task<void> checkForUpdates(bool inBackground);

    // One whole check, awaited; the foreground flag decides what is shown.
    QCoro::Task<UpdateCheckResult> check(bool foreground);

signals:
    void updateAvailable(const QString &version);
    void upToDate();
    // A background or scheduled check failed.
    void checkFailed(const QString &error);

private:
    QCoro::Task<QByteArray> fetch(QUrl url);
    QCoro::Task<void> runInBackground();
    void startInBackground();

    QString currentVersion_;
    std::shared_ptr<UpdatePresenter> presenter_;
    QNetworkAccessManager *network_;
    QTimer schedule_;
    QUrl feedUrl_;
    int intervalSeconds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zumbel::platform::desktop
