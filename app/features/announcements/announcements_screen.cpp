/*
 * Shows the announcements in an active and a past section, with pages for loading, failure and an
 * empty list. The constructor builds the widgets once; render then reads the watched providers,
 * sets texts and colours and picks the page, and it runs again when a provider, the palette or the
 * visibility changes. renderList matches the tiles to the list by id and keeps those that stay in
 * their section. Taps open a detail sheet, whose chosen action goes to the notifiers, and their
 * new state comes back through render.
 */
#include "app/features/announcements/announcements_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/announcements/announcement_detail.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/announcements/announcement_tile.h"
#include "app/features/announcements/create_announcement_screen.h"
#include "app/features/announcements/dismissible_announcement_tile.h"
#include "app/features/auth/auth_providers.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_empty_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::AsyncValue;
using platform::state::ProviderContainer;
using platform::ui::KitIcons;

namespace {

const QColor kRose(0xE7, 0x9A, 0x9A);

// Puts widgets into column in the given order (the column holds nothing else).
template<typename W>
void arrange(QVBoxLayout *column, const QList<W *> &widgets)
{
    // Deleting a layout item leaves its widget alive, so tiles that stay are merely put in again
    // in their new order.
    while (column->count() > 0)
        delete column->takeAt(0);
    for (W *widget : widgets)
        column->addWidget(widget);
}

} // namespace

// The watcher calls render whenever something render watched has changed. render touches nearly
// all the widgets built here, so the first call stands at the very end.
AnnouncementsScreen::AnnouncementsScreen(platform::state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("announcementsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(20, 12, 12, 8);
    title_ = new platform::ui::TextLabel(this);
    title_->setObjectName(QStringLiteral("announcementsTitle"));
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    bar->addWidget(title_, 1);
    refreshButton_ = new QToolButton(this);
    refreshButton_->setObjectName(QStringLiteral("announcementsRefreshButton"));
    refreshButton_->setIconSize(QSize(22, 22));
    refreshButton_->setCursor(Qt::PointingHandCursor);
    bar->addWidget(refreshButton_);
    outer->addLayout(bar);

    // Holds the pages for loading, error, empty and list; render shows exactly one of them.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    loading_ = new QWidget(stack_);
    auto *loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new platform::ui::Spinner(loading_), 0, Qt::AlignCenter);
    stack_->addWidget(loading_);

    error_ = new QWidget(stack_);
    error_->setObjectName(QStringLiteral("announcementsError"));
    auto *errorLayout = new QVBoxLayout(error_);
    errorLayout->addStretch();
    auto *errorIcon = new platform::ui::TextLabel(error_);
    errorIcon->setObjectName(QStringLiteral("announcementsErrorIcon"));
    errorIcon->setFixedSize(64, 64);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorHeading_ = new platform::ui::TextLabel(error_);
    errorHeading_->setObjectName(QStringLiteral("announcementsErrorHeading"));
    errorHeading_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    errorLayout->addWidget(errorHeading_, 0, Qt::AlignHCenter);
    errorText_ = new platform::ui::TextLabel(error_);
    errorText_->setObjectName(QStringLiteral("announcementsErrorText"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setProperty("textRole", QStringLiteral("bodySmall"));
    errorLayout->addWidget(errorText_);
    errorLayout->addStretch();
    stack_->addWidget(error_);

    // Created without texts, because they depend on the language; render supplies them.
    empty_ = new ZumbelEmptyState(QStringLiteral("campaign"), QString(), QString(), std::nullopt, {}, stack_);
    empty_->setObjectName(QStringLiteral("announcementsEmpty"));
    stack_->addWidget(empty_);

    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("announcementsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(12);
    // The active tiles have a column of their own, as the past ones do below, so arrange can empty
    // it without touching the card and the header between them.
    activeColumn_ = new QVBoxLayout();
    activeColumn_->setSpacing(12);
    column->addLayout(activeColumn_);

    allCleared_ = new QFrame(content);
    allCleared_->setObjectName(QStringLiteral("announcementsAllCleared"));
    auto *clearedLayout = new QVBoxLayout(allCleared_);
    clearedLayout->setContentsMargins(16, 24, 16, 24);
    allClearedTitle_ = new platform::ui::TextLabel(allCleared_);
    allClearedTitle_->setObjectName(QStringLiteral("announcementsAllClearedTitle"));
    allClearedTitle_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    clearedLayout->addWidget(allClearedTitle_, 0, Qt::AlignHCenter);
    allClearedText_ = new platform::ui::TextLabel(allCleared_);
    allClearedText_->setProperty("textRole", QStringLiteral("bodySmall"));
    clearedLayout->addWidget(allClearedText_, 0, Qt::AlignHCenter);
    column->addWidget(allCleared_);

    pastHeader_ = new QWidget(content);
    pastHeader_->setObjectName(QStringLiteral("announcementsPastHeader"));
    auto *pastRow = new QHBoxLayout(pastHeader_);
    pastRow->setContentsMargins(0, 12, 0, 0);
    auto *historyIcon = new platform::ui::TextLabel(pastHeader_);
    historyIcon->setObjectName(QStringLiteral("announcementsPastIcon"));
    pastRow->addWidget(historyIcon);
    pastTitle_ = new platform::ui::TextLabel(pastHeader_);
    pastTitle_->setObjectName(QStringLiteral("announcementsPastTitle"));
    pastTitle_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700;"));
    pastRow->addWidget(pastTitle_);
    auto *divider = new QFrame(pastHeader_);
    divider->setFrameShape(QFrame::HLine);
    pastRow->addWidget(divider, 1);
    column->addWidget(pastHeader_);
    pastColumn_ = new QVBoxLayout();
    pastColumn_->setSpacing(12);
    column->addLayout(pastColumn_);
    // Room under the last tile for the floating button.
    column->addSpacing(88);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch();
    scroll->setWidget(content);
    pull_ = new platform::ui::PullToRefresh(scroll, stack_);
    // The task ends as soon as the reload has been requested; it does not wait for the new list.
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        refresh();
        co_return;
    });
    stack_->addWidget(pull_);

    // Belongs to no layout, so that it can float over the list; placeNewButton sets its position
    // by hand.
    newButton_ = new QPushButton(this);
    newButton_->setObjectName(QStringLiteral("newAnnouncementButton"));
    newButton_->setProperty("variant", QStringLiteral("fab"));
    newButton_->setCursor(Qt::PointingHandCursor);
    newButton_->setIconSize(QSize(20, 20));

    connect(refreshButton_, &QToolButton::clicked, this, [this] { refresh(); });
    connect(newButton_, &QPushButton::clicked, this, [this] { openCreate(); });
    render();
}

// Without a user or a role the optional is empty and equals neither value, so the answer is no.
bool AnnouncementsScreen::mayDelete(const std::optional<AppUser> &user)
{
    const std::optional<ZumbelRole> role = user ? user->role() : std::nullopt;
    return role == ZumbelRole::superAdmin || role == ZumbelRole::admin;
}

std::optional<QString> AnnouncementsScreen::createClassFor(const std::optional<AppUser> &user)
{
    // Those who may delete get no class, and neither does a missing user; others get their own
    // class, which may itself be absent.
    if (!user || mayDelete(user))
        return std::nullopt;
    return user->classId();
}

void AnnouncementsScreen::refresh()
{
    // While the current user is settled this does not count as a reload in the notifier, so the
    // old list stays on screen until the new one arrives.
    container_->invalidate(announcementsNotifierProvider);
}

void AnnouncementsScreen::render()
{
    // Watching, unlike reading, makes this method run again on a change. All four providers are
    // watched before any early return, so the error, loading and empty pages react to changes too.
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    const AsyncValue<QList<Announcement>> value = watcher_->watch(announcementsNotifierProvider);
    const QStringList cleared = watcher_->watch(staffClearedAnnouncementIdsProvider);
    // Needed for isReloading, which is kept in the notifier and is not part of the watched value.
    const auto notifier = announcementsNotifierProvider.notifier(*container_);
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    const platform::ui::KitColors kit = platform::ui::KitColors::of(this);

    title_->setText(texts->text(QStringLiteral("announcementsTitle")));
    refreshButton_->setIcon(KitIcons::icon(QStringLiteral("refresh"), 22, colors.textPrimary));
    platform::ui::setButtonText(newButton_, texts->text(QStringLiteral("announcementsNew")));
    newButton_->setIcon(KitIcons::icon(QStringLiteral("add"), 20, kit.onBrand));
    newButton_->setVisible(user && user->hasRole());
    // The button's width follows its text, so it is placed again after a change of language.
    placeNewButton();

    errorHeading_->setText(texts->text(QStringLiteral("announcementsErrorLoading")));
    errorText_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    // The icon has no member of its own and is looked up by the object name given in the
    // constructor; the two names must stay the same.
    if (auto *icon = error_->findChild<QLabel *>(QStringLiteral("announcementsErrorIcon"))) {
        icon->setPixmap(KitIcons::pixmap(QStringLiteral("error_outline"), 32, kRose, devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 16px;")
                                .arg(platform::ui::withOpacity(kRose, 0.12).name(QColor::HexArgb)));
    }
    empty_->setTexts(texts->text(QStringLiteral("announcementsEmptyTitle")),
                     texts->text(QStringLiteral("announcementsEmptySubtitle")));
    allClearedTitle_->setText(texts->text(QStringLiteral("announcementsAllCaughtUp")));
    allClearedText_->setText(texts->text(QStringLiteral("announcementsNoActive")));
    allClearedText_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    allCleared_->setStyleSheet(QStringLiteral("QFrame#announcementsAllCleared { background-color: %1; "
                                              "border-radius: 16px; }")
                                   .arg(colors.successTint.name()));
    if (auto *icon = pastHeader_->findChild<QLabel *>(QStringLiteral("announcementsPastIcon")))
        icon->setPixmap(KitIcons::pixmap(QStringLiteral("history"), 16, colors.textHint, devicePixelRatioF()));
    pastTitle_->setStyleSheet(
        QStringLiteral("font-size: 13px; font-weight: 700; color: %1;").arg(colors.textSecondary.name()));

    // The order of these checks matters: a failure comes first, then a missing or outdated list,
    // then an empty one, and what is left is a list to show.
    if (value.hasError()) {
        errorText_->setText(failureText(*texts, value.error()));
        stack_->setCurrentWidget(error_);
        return;
    }
    // A reload after a new user shows the progress ring; a refresh keeps the list.
    if (!value.hasValue() || (value.isLoading() && notifier->isReloading())) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    const QList<Announcement> &list = value.value();
    if (list.isEmpty()) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    // Has to run before the loops below, because it fills active_ and past_ with the tiles that
    // they go through.
    renderList(list, cleared);
    // Taken once, so that the ages on all tiles refer to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto *tile : std::as_const(active_)) {
        tile->tile()->apply(*texts, now);
        tile->setClearLabel(texts->text(QStringLiteral("announcementsClear")));
    }
    for (auto *tile : std::as_const(past_))
        tile->apply(*texts, now);
    pastTitle_->setText(texts->format(QStringLiteral("announcementsPast"), {{"count", QString::number(past_.size())}}));
    stack_->setCurrentWidget(pull_);
}

// Tiles that stay in their section are reused, so their loaded photos and state survive a render.
// Example: active_ holds A and B, and the list is A, B and C with B cleared. A is taken over, C
// gets a new tile, and B gets a new past tile while its old active tile is left behind and
// removed.
void AnnouncementsScreen::renderList(const QList<Announcement> &list, const QStringList &cleared)
{
    QList<DismissibleAnnouncementTile *> active;
    QList<AnnouncementTile *> past;
    QHash<QString, DismissibleAnnouncementTile *> keptActive;
    QHash<QString, AnnouncementTile *> keptPast;
    for (const Announcement &a : list) {
        if (!cleared.contains(a.id())) {
            // take also removes the tile from the old map, so what remains there after the loop is
            // exactly what has to go.
            DismissibleAnnouncementTile *tile = active_.take(a.id());
            if (!tile) {
                auto *inner = new AnnouncementTile(*container_, a, false);
                tile = new DismissibleAnnouncementTile(inner, this);
                const QString id = a.id();
                // The lambda outlives the loop, so it holds its own copy of the id.
                connect(tile, &DismissibleAnnouncementTile::clearRequested, this,
                        [this, id] { staffClearedAnnouncementIdsProvider.notifier(*container_)->clear(id); });
                // Whether the user may delete is read at the moment of the tap, so a role that
                // changed after the tile was made is respected.
                connect(inner, &AnnouncementTile::tapped, this, [this, a] {
                    openDetail(a, mayDelete(heldUser(container_->read(authNotifierProvider))), false);
                });
            }
            keptActive.insert(a.id(), tile);
            active << tile;
        } else {
            AnnouncementTile *tile = past_.take(a.id());
            if (!tile) {
                tile = new AnnouncementTile(*container_, a, true, this);
                connect(tile, &AnnouncementTile::tapped, this, [this, a] {
                    openDetail(a, mayDelete(heldUser(container_->read(authNotifierProvider))), true);
                });
            }
            keptPast.insert(a.id(), tile);
            past << tile;
        }
    }
    // What is no longer in its section goes.
    for (QWidget *gone : std::as_const(active_)) {
        // Hidden at once, deleted later: if a tile's own signal led here, it must not be destroyed
        // while that signal is still being delivered.
        gone->hide();
        gone->deleteLater();
    }
    for (QWidget *gone : std::as_const(past_)) {
        gone->hide();
        gone->deleteLater();
    }
    active_ = keptActive;
    past_ = keptPast;
    // The hashes have no order, so the two lists, filled in the order of the announcements, decide
    // how the tiles are arranged.
    arrange(activeColumn_, active);
    arrange(pastColumn_, past);
    // A child added to a parent that is already visible starts out hidden, so new tiles have to be
    // shown explicitly.
    for (auto *tile : active)
        tile->show();
    for (auto *tile : past)
        tile->show();
    // render returns early for an empty list, so when this card shows there is at least one past
    // tile below it.
    allCleared_->setVisible(active.isEmpty());
    pastHeader_->setVisible(!past.isEmpty());
}

QList<DismissibleAnnouncementTile *> AnnouncementsScreen::activeTiles() const
{
    // Read from the layout rather than from active_, because the layout knows the order on screen.
    QList<DismissibleAnnouncementTile *> tiles;
    for (int i = 0; i < activeColumn_->count(); ++i)
        if (auto *tile = qobject_cast<DismissibleAnnouncementTile *>(activeColumn_->itemAt(i)->widget()))
            tiles << tile;
    return tiles;
}

QList<AnnouncementTile *> AnnouncementsScreen::pastTiles() const
{
    // As with the active tiles, the layout gives the order that the past_ hash lacks.
    QList<AnnouncementTile *> tiles;
    for (int i = 0; i < pastColumn_->count(); ++i)
        if (auto *tile = qobject_cast<AnnouncementTile *>(pastColumn_->itemAt(i)->widget()))
            tiles << tile;
    return tiles;
}

// The parameters are taken by value, since the coroutine goes on after the caller has returned and
// uses the announcement once the sheet has closed.
QCoro::Task<void> AnnouncementsScreen::openDetail(Announcement announcement, bool mayDelete, bool isCleared)
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    // Created before the wait, while the screen certainly exists; after the wait, the container
    // comes from this object and not from container_.
    platform::ui::WidgetAction action(this, *container_);
    const auto texts = container_->read(appLocalizationsProvider);
    auto *detail = new AnnouncementDetail(*container_, announcement, isCleared, mayDelete, *texts, host);
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.75;
    options.minFraction = 0.4;
    options.maxFraction = 0.95;
    auto showing = platform::ui::ModalSheet::show<AnnouncementDetail::Action>(host, detail, options);
    const std::optional<AnnouncementDetail::Action> chosen = co_await std::move(showing);
    // Closing the sheet without choosing an action changes nothing.
    if (!chosen)
        co_return;
    // The sheet is closed; the action neither waits nor reports.
    action.forData([&](ProviderContainer &container) {
        // Marking as read and moving back just change the set of cleared ids, which makes render
        // move the tile between sections; deleting goes through the repository and affects the
        // announcement itself.
        switch (*chosen) {
        case AnnouncementDetail::Action::MarkAsRead:
            staffClearedAnnouncementIdsProvider.notifier(container)->clear(announcement.id());
            break;
        case AnnouncementDetail::Action::MoveBackToActive:
            staffClearedAnnouncementIdsProvider.notifier(container)->unclear(announcement.id());
            break;
        case AnnouncementDetail::Action::Delete:
            deleteQuietly(container, announcement.id());
            break;
        }
    });
}

QCoro::Task<void> AnnouncementsScreen::deleteQuietly(ProviderContainer &container, QString id)
{
    // Works with the container and id passed in, not with members of the screen. The caller does
    // not await this task, so a failure has to be caught here; nobody else would receive it.
    auto notifier = announcementsNotifierProvider.notifier(container);
    try {
        co_await notifier->deleteAnnouncement(id);
    } catch (...) {
        // Nothing on screen: the item stays and the failure is only logged.
        platform::core::debugLog(QStringLiteral("[Announcements] delete failed: ") +
                                 platform::core::errorText(std::current_exception()));
    }
}

void AnnouncementsScreen::openCreate()
{
    // The class is settled when the button is pressed and copied into the builder, which does not
    // refer to the screen.
    const std::optional<QString> classId = createClassFor(heldUser(container_->read(authNotifierProvider)));
    // The router belongs to the container, so its builders never outlive it.
    container_->read(routerProvider)->pushScreen([&container = *container_, classId]() -> QWidget * {
        return new CreateAnnouncementScreen(container, classId);
    });
}

void AnnouncementsScreen::placeNewButton()
{
    newButton_->adjustSize();
    // At least 96 by 48 pixels, and 24 away from the right and bottom edges. On a screen of 400 by
    // 700, a hint of 180 by 44 becomes 180 by 48 and the button lands at 196, 628.
    const QSize size = newButton_->sizeHint().expandedTo(QSize(96, 48));
    newButton_->setGeometry(width() - size.width() - 24, height() - size.height() - 24, size.width(), size.height());
    // Keeps the button above the page stack, which covers the same area.
    newButton_->raise();
}

void AnnouncementsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are written into style sheets and pixmaps as fixed values, so a new palette
    // takes effect only by rendering again.
    if (event->type() == QEvent::PaletteChange)
        render();
}

void AnnouncementsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built before it joined the themed window: colours again now.
    render();
}

void AnnouncementsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating button, so it has to follow the corner here.
    placeNewButton();
}

} // namespace zumbel

#include "moc_announcements_screen.cpp"
