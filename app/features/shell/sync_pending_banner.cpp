#include "app/features/shell/sync_pending_banner.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/sync_worker.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "shared/shared_preferences_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace zumbel {

namespace {
const QColor kAmber(0xF5, 0xC4, 0x30);
const QColor kAmberText(0x1A, 0x12, 0x00);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kRed(0xC6, 0x28, 0x28);

// The last set-aside operation the user has been told of.
const QString kSetAsideSeen = QStringLiteral("zumbel_sync_set_aside_seen");

// None where the scope keeps no preferences.
SharedPreferences preferencesOf(platform::state::ProviderContainer &container)
{
    try {
        return container.read(sharedPreferencesProvider);
    } catch (...) {
        return nullptr;
    }
}
} // namespace

SyncPendingBanner::SyncPendingBanner(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("syncPendingBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    auto *spinner = new platform::ui::Spinner(this, 14, 2);
    spinner->setColor(kAmberText);
    spinner_ = spinner;
    icon_ = new platform::ui::TextLabel(this);
    icon_->setPixmap(platform::ui::KitIcons::pixmap(QStringLiteral("cloud_off"), 16, Qt::white));
    text_ = new platform::ui::TextLabel(this);
    text_->setObjectName(QStringLiteral("syncBannerText"));
    hint_ = new platform::ui::TextLabel(this);
    hint_->setObjectName(QStringLiteral("syncBannerHint"));
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(hint_);

    if (const auto preferences = preferencesOf(container))
        setAsideSeen_ = preferences->getString(kSetAsideSeen).value_or(QString()).toLongLong();

    colorBlend_.setDuration(200);
    connect(&colorBlend_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        color_ = value.value<QColor>();
        update();
    });
    render();
}

QString SyncPendingBanner::text() const
{
    return text_->text();
}

void SyncPendingBanner::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto countValue = watcher_->watch(outboxPendingCountProvider);
    const auto onlineValue = watcher_->watch(connectivityOnlineProvider);
    const auto setAsideValue = watcher_->watch(outboxSetAsideProvider);
    // Loading or failed values read as nothing pending and online.
    const qint64 pending = countValue.hasValue() && !countValue.hasError() ? countValue.value() : 0;
    const bool online = onlineValue.hasValue() && !onlineValue.hasError() ? onlineValue.value() : true;
    const QList<qint64> setAside = setAsideValue.hasValue() && !setAsideValue.hasError() ? setAsideValue.value()
                                                                                         : QList<qint64>();
    // Set-aside operations are never removed: ids below the last one told of
    // come from a local database made anew since.
    const qint64 seen = !setAside.isEmpty() && setAside.last() < setAsideSeen_ ? 0 : setAsideSeen_;
    const qint64 unseen = std::count_if(setAside.cbegin(), setAside.cend(), [seen](qint64 id) { return id > seen; });
    lastSetAside_ = setAside.isEmpty() ? 0 : setAside.last();

    QColor target;
    QColor foreground = Qt::white;
    if (online && pending == 0 && unseen > 0) {
        mode_ = QStringLiteral("setAside");
        target = kRed;
        text_->setText(texts->plural(QStringLiteral("syncSetAside"), unseen));
        hint_->setText(texts->text(QStringLiteral("syncSetAsideHint")));
    } else if (online && pending == 0) {
        mode_ = QStringLiteral("online");
    } else if (online) {
        mode_ = QStringLiteral("pending");
        target = kAmber;
        foreground = kAmberText;
        text_->setText(texts->plural(QStringLiteral("pendingSync"), pending));
        hint_->setText(texts->text(QStringLiteral("tapToRetry")));
    } else {
        mode_ = QStringLiteral("offline");
        target = kGrey;
        text_->setText(pending == 0 ? texts->text(QStringLiteral("offlineShowingCache"))
                                    : texts->plural(QStringLiteral("offlineQueued"), pending));
    }
    setVisible(mode_ != QStringLiteral("online"));
    spinner_->setVisible(mode_ == QStringLiteral("pending"));
    hint_->setVisible(mode_ == QStringLiteral("pending") || mode_ == QStringLiteral("setAside"));
    icon_->setVisible(mode_ == QStringLiteral("offline"));
    text_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(foreground.name()));
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(foreground.name()));
    setCursor(mode_ == QStringLiteral("pending") || mode_ == QStringLiteral("setAside") ? Qt::PointingHandCursor
                                                                                        : Qt::ArrowCursor);

    if (target.isValid() && target != colorBlend_.endValue().value<QColor>()) {
        colorBlend_.stop();
        colorBlend_.setStartValue(color_.isValid() ? color_ : target);
        colorBlend_.setEndValue(target);
        colorBlend_.start();
    }
}

QCoro::Task<void> SyncPendingBanner::dismissSetAside()
{
    setAsideSeen_ = lastSetAside_;
    render();
    // Held by this task, so the write ends even if the banner goes first.
    const auto preferences = preferencesOf(*container_);
    if (!preferences)
        co_return;
    try {
        co_await preferences->setString(kSetAsideSeen, QString::number(lastSetAside_));
    } catch (...) {
        platform::core::debugLog(QStringLiteral("[Sync] set-aside notice not stored: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

void SyncPendingBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_.isValid() ? color_ : kAmber);
}

void SyncPendingBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && mode_ == QStringLiteral("pending")) {
        // Returns at once when a drain is already running.
        container_->read(syncWorkerProvider)->drain();
    } else if (event->button() == Qt::LeftButton && mode_ == QStringLiteral("setAside")) {
        dismissSetAside();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zumbel

#include "moc_sync_pending_banner.cpp"
