/*
 * Shows a strip that tells of queued, refused or kept changes and of being offline, and hides
 * itself when there is nothing to tell. render() reduces the watched values to one of four modes
 * and sets texts, visibility, cursor and colour from it. mouseReleaseEvent() acts on that mode: a
 * click while pending starts a drain, a click on a notice dismisses what render() last recorded as
 * shown. Dismissal is kept in members first, so the strip changes at once, and is then written to
 * storage.
 */
#include "app/features/shell/sync_pending_banner.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/connectivity_providers.h"
#include "app/core/sync/outbox_payload.h"
#include "app/core/sync/sync_notices.h"
#include "app/core/sync/sync_worker.h"
#include "app/features/children/children_providers.h"
#include "app/features/daily_log/day_change_text.h"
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
    // The read throws where no preferences are provided; callers test the result for null and go
    // on without storing.
    try {
        return container.read(sharedPreferencesProvider);
    } catch (...) {
        return nullptr;
    }
}
} // namespace

// The labels are made before render(), which fills them. The remembered id is read first as well,
// or notices already dismissed would show on the first pass.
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
    text_->setWordWrap(true);
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    row->addWidget(hint_);

    // Stored as text. A missing or unreadable number becomes 0, so every set-aside operation
    // counts as not yet seen.
    if (const auto preferences = preferencesOf(container))
        setAsideSeen_ = preferences->getString(kSetAsideSeen).value_or(QString()).toLongLong();

    colorBlend_.setDuration(200);
    // The animation only moves color_ along; paintEvent() fills the strip with it, which is why
    // each step asks for a repaint.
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

// Every watch() sits at the top, ahead of the branches, so a change in any of these values brings
// the strip up to date whatever mode it is in.
void SyncPendingBanner::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const auto countValue = watcher_->watch(outboxPendingCountProvider);
    const auto onlineValue = watcher_->watch(connectivityOnlineProvider);
    const auto setAsideValue = watcher_->watch(outboxSetAsideProvider);
    const auto keptValue = watcher_->watch(syncKeptNoticesProvider);
    const auto ofNoAccountValue = watcher_->watch(outboxOfNoAccountCountProvider);
    // Loading or failed values read as nothing pending and online.
    const qint64 pending = countValue.hasValue() && !countValue.hasError() ? countValue.value() : 0;
    const bool online = onlineValue.hasValue() && !onlineValue.hasError() ? onlineValue.value() : true;
    const qint64 ofNoAccount = ofNoAccountValue.hasValue() && !ofNoAccountValue.hasError() ? ofNoAccountValue.value()
                                                                                           : 0;
    // Whoever signs in is told that changes from before the update wait.
    const QString beforeUpdate = ofNoAccount > 0
        ? QLatin1Char('\n') + texts->plural(QStringLiteral("pendingFromBeforeUpdate"), ofNoAccount)
        : QString();
    const QList<PendingOperation> setAside = setAsideValue.hasValue() && !setAsideValue.hasError()
        ? setAsideValue.value()
        : QList<PendingOperation>();
    QList<KeptNotice> kept;
    // Notices dismissed here are skipped by id even while the provider still lists them, as the
    // stored removal comes later.
    if (keptValue.hasValue() && !keptValue.hasError())
        for (const KeptNotice &notice : keptValue.value())
            if (!keptDismissed_.contains(notice.id))
                kept.append(notice);
    // Set-aside operations are never removed: ids below the last one told of
    // come from a local database made anew since.
    const qint64 seen = !setAside.isEmpty() && setAside.last().id < setAsideSeen_ ? 0 : setAsideSeen_;
    // Works on ids in ascending order, with the newest last. If 40 was seen and the list ends at
    // 42, operations 41 and 42 are told. If the list ends at 3, seen drops to 0 and all of them
    // are.
    QList<PendingOperation> unseen;
    for (const PendingOperation &op : setAside)
        if (op.id > seen)
            unseen.append(op);
    // Remembers what this pass is based on, so that dismissSetAside() marks exactly this and not
    // something that arrives later.
    lastSetAside_ = setAside.isEmpty() ? 0 : setAside.last().id;
    keptShown_.clear();
    for (const KeptNotice &notice : kept)
        keptShown_ << notice.id;

    // Stays invalid in the online mode, which leaves the blend below untouched while the strip is
    // hidden.
    QColor target;
    QColor foreground = Qt::white;
    // Notices wait until the queue is empty and the device is online; until then the pending or
    // offline text has the strip.
    if (online && pending == 0 && (!unseen.isEmpty() || !kept.isEmpty())) {
        mode_ = QStringLiteral("setAside");
        target = kRed;
        text_->setText(noticeText(*texts, unseen, kept));
        hint_->setText(texts->text(QStringLiteral("syncSetAsideHint")));
    } else if (online && pending == 0) {
        mode_ = QStringLiteral("online");
    } else if (online) {
        mode_ = QStringLiteral("pending");
        target = kAmber;
        foreground = kAmberText;
        text_->setText(texts->plural(QStringLiteral("pendingSync"), pending) + beforeUpdate);
        hint_->setText(texts->text(QStringLiteral("tapToRetry")));
    } else {
        mode_ = QStringLiteral("offline");
        target = kGrey;
        // The line about changes from before the update is added only next to a queue count, not
        // to the plain offline text.
        text_->setText(pending == 0 ? texts->text(QStringLiteral("offlineShowingCache"))
                                    : texts->plural(QStringLiteral("offlineQueued"), pending) + beforeUpdate);
    }
    setVisible(mode_ != QStringLiteral("online"));
    spinner_->setVisible(mode_ == QStringLiteral("pending"));
    hint_->setVisible(mode_ == QStringLiteral("pending") || mode_ == QStringLiteral("setAside"));
    icon_->setVisible(mode_ == QStringLiteral("offline"));
    text_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(foreground.name()));
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(foreground.name()));
    // The hand cursor appears in just the two modes in which mouseReleaseEvent() does something.
    setCursor(mode_ == QStringLiteral("pending") || mode_ == QStringLiteral("setAside") ? Qt::PointingHandCursor
                                                                                        : Qt::ArrowCursor);

    // render() runs often, so the blend starts only for a new target; otherwise each pass would
    // restart its 200 ms. The first time, color_ is still invalid and the blend runs from the
    // target to itself, so the strip does not fade in from another colour.
    if (target.isValid() && target != colorBlend_.endValue().value<QColor>()) {
        colorBlend_.stop();
        colorBlend_.setStartValue(color_.isValid() ? color_ : target);
        colorBlend_.setEndValue(target);
        colorBlend_.start();
    }
}

// Makes one line per operation or notice, gathers operations without a child into a single count,
// and shortens the result to three lines. It may watch the children, so it is called from
// render(), which runs again once their names arrive.
QString SyncPendingBanner::noticeText(const AppLocalizations &texts, const QList<PendingOperation> &setAside,
                                      const QList<KeptNotice> &kept)
{
    // Names only when there is someone to name: the list is read for it.
    QHash<QString, QString> names;
    // A payload without a child_id gives an empty string, which the code below reads as no child.
    const auto childOf = [](const PendingOperation &op) {
        return outboxPayloadOrEmpty(op.payloadJson).value(QStringLiteral("child_id")).toString();
    };
    const bool naming = !kept.isEmpty() ||
        std::any_of(setAside.cbegin(), setAside.cend(), [&](const auto &op) { return !childOf(op).isEmpty(); });
    if (naming) {
        const auto children = watcher_->watch(visibleChildrenProvider);
        if (children.hasValue() && !children.hasError())
            for (const Child &child : children.value())
                names.insert(child.id(), child.fullName());
    }
    // Also covers the time while the children load and a child who is not in the visible list.
    const auto nameOf = [&](const QString &childId) {
        const QString name = names.value(childId);
        return name.isEmpty() ? texts.text(QStringLiteral("syncSomeChild")) : name;
    };
    QStringList lines;
    qint64 unnamed = 0;
    for (const PendingOperation &op : setAside) {
        const QString childId = childOf(op);
        const QString child = QStringLiteral("child");
        // Tested before the child id, because an incident gets its own line whether or not its
        // payload names a child.
        if (op.entity == QLatin1String("incident")) {
            lines << texts.text(QStringLiteral("syncSetAsideIncident"));
        } else if (childId.isEmpty()) {
            ++unnamed;
        } else if (op.entity == QLatin1String("incident_child")) {
            lines << texts.format(QStringLiteral("syncSetAsideIncidentChild"), {{child, nameOf(childId)}});
        } else {
            QString what;
            if (op.entity == QLatin1String("sleep_entry"))
                what = texts.text(QStringLiteral("syncSetAsideNap"));
            else if (op.entity == QLatin1String("nappy_entry"))
                what = texts.text(QStringLiteral("syncSetAsideNappy"));
            else if (op.entity == QLatin1String("milk_entry"))
                what = texts.text(QStringLiteral("syncSetAsideBottle"));
            else {
                // Any other entity is read as a change to the day's record, and the fields it sets
                // are named.
                const QStringList fields = dayChoices(DayChange::fieldsOf(outboxPayloadOrEmpty(op.payloadJson))).keys();
                QStringList named;
                for (const QString &field : fields)
                    named << dayFieldName(texts, field);
                // One to three fields are listed by name; none, or four and more, get the general
                // wording that dayFieldName() has for an empty field.
                what = named.isEmpty() || named.size() > 3 ? dayFieldName(texts, QString())
                                                           : named.join(QStringLiteral(", "));
            }
            lines << texts.format(QStringLiteral("syncSetAsideDay"),
                                  {{child, nameOf(childId)}, {QStringLiteral("what"), what}});
        }
    }
    for (const KeptNotice &notice : kept)
        lines << dayKeptLines(texts, nameOf(notice.childId), notice.kept);
    // Added last, so it is the first to fall away when the text is shortened.
    if (unnamed > 0)
        lines << texts.plural(QStringLiteral("syncSetAside"), unnamed);
    // The strip stays a strip.
    constexpr int kLines = 3;
    // Three lines stay as they are. Of five, the first two stay and the last line speaks of 5 - 2
    // = 3 more, counting lines and not operations.
    if (lines.size() > kLines) {
        const qint64 more = lines.size() - (kLines - 1);
        lines = lines.mid(0, kLines - 1);
        lines << texts.plural(QStringLiteral("syncNoticeMore"), more);
    }
    return lines.join(QLatin1Char('\n'));
}

// Works in two steps: members change and render() runs before the first co_await, so the click has
// its effect at once, then the two writes follow.
QCoro::Task<void> SyncPendingBanner::dismissSetAside()
{
    setAsideSeen_ = lastSetAside_;
    // A copy, because render() below clears and refills keptShown_ before the ids are written.
    const QStringList kept = keptShown_;
    // Gone at once; the stored notices follow.
    for (const QString &id : kept)
        keptDismissed_.insert(id);
    // Held by this task, so the writes end even if the banner goes first.
    const auto preferences = preferencesOf(*container_);
    std::shared_ptr<AppDatabase> database;
    // The database is fetched only when there are kept notices to remove; an empty pointer skips
    // that write.
    if (!kept.isEmpty())
        database = container_->read(appDatabaseProvider);
    render();
    try {
        if (database) {
            auto dismissing = dismissKeptNotices(*database, kept);
            co_await std::move(dismissing);
        }
        if (preferences)
            co_await preferences->setString(kSetAsideSeen, QString::number(setAsideSeen_));
    } catch (...) {
        // A failed write is only logged. The notices stay hidden through the members, but a new
        // banner, which starts from storage, can show them again.
        platform::core::debugLog(QStringLiteral("[Sync] set-aside notice not stored: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

void SyncPendingBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Amber stands in until the first blend has set a colour.
    painter.fillRect(rect(), color_.isValid() ? color_ : kAmber);
}

// The whole strip acts as one button, and what it does depends on mode_ alone; when offline a
// click has no effect of its own.
void SyncPendingBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && mode_ == QStringLiteral("pending")) {
        // Returns at once when a drain is already running.
        container_->read(syncWorkerProvider)->drain();
    } else if (event->button() == Qt::LeftButton && mode_ == QStringLiteral("setAside")) {
        // The returned task is dropped, yet QCoro still runs the coroutine to its end; its catch
        // logs a failed write.
        dismissSetAside();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zumbel

#include "moc_sync_pending_banner.cpp"
