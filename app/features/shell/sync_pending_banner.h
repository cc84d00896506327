// The strip above the shell: how many changes wait to be sent, or that the
// device is offline. A tap while online asks the sync worker to drain. With
// nothing pending, it names the changes set aside for good and the queued
// changes another device's values kept out, until tapped.
#pragma once

#include "app/core/db/pending_operations.h"
#include "app/core/sync/sync_notices.h"
#include "app/l10n/app_localizations.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;

namespace zumbel {

class SyncPendingBanner : public QWidget {
    Q_OBJECT
public:
    explicit SyncPendingBanner(platform::state::ProviderContainer &container, QWidget *parent = nullptr);

    // "online", "pending", "setAside" or "offline" (for tests and screenshots).
    QString mode() const { return mode_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();
    QString noticeText(const AppLocalizations &texts, const QList<PendingOperation> &setAside,
                       const QList<KeptNotice> &kept);
    QCoro::Task<void> dismissSetAside();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    QWidget *spinner_;
    QLabel *icon_;
    QLabel *text_;
    QLabel *hint_;
    QString mode_;
    // The last set-aside operation told of, and the last one now.
    qint64 setAsideSeen_ = 0;
    qint64 lastSetAside_ = 0;
    // The kept-out notices shown now, and those dismissed here.
    QStringList keptShown_;
    QSet<QString> keptDismissed_;
    QVariantAnimation colorBlend_;
    QColor color_;
};

} // namespace zumbel
