/*
 * Shows the thread list and keeps it in step with the providers. render() watches the texts and
 * the threads, hands the list state to the AsyncView and lets renderTiles() match the tiles to the
 * loaded threads by id. Live changes and rejoins do not touch the tiles: they invalidate
 * messageThreadsProvider, and the reloaded list comes back through render(). A tap on a tile
 * pushes the thread's route, and the floating button opens the sheet for a new thread.
 */
#include "app/features/messages/messages_screen.h"

#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/messages/message_live_channel.h"
#include "app/features/messages/message_providers.h"
#include "app/features/messages/message_styles.h"
#include "app/features/messages/messages_app_bar.h"
#include "app/features/messages/new_thread_sheet.h"
#include "app/features/messages/thread_tile.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/async_view.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/spinner.h"
#include "shared/zumbel_empty_state.h"
#include "shared/zumbel_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel {

using namespace platform::state;
using platform::ui::ModalSheet;
using platform::ui::SheetOptions;

MessagesScreen::MessagesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(&container), watcher_(new ProviderWatcher(container, this, [this] { render(); }))
{
    setObjectName(QStringLiteral("messagesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new MessagesAppBar(false, this);
    column->addWidget(appBar_);

    body_ = message_styles::listBody(QStringLiteral("threadListBody"), this);
    empty_ = new ZumbelEmptyState(QStringLiteral("chat_bubble_outline"), QString(), QString(), std::nullopt, {}, body_);
    empty_->setObjectName(QStringLiteral("threadListEmpty"));
    body_->setEmptyWidget(empty_);

    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("threadListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("threadList"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(16, 12, 16, 100); // the button must not cover the last tile
    listLayout_->setSpacing(8);
    // The stretch stays last and pushes the tiles to the top; renderTiles() inserts before it,
    // counting from index 0.
    listLayout_->addStretch();
    scroll->setWidget(list_);
    pull_ = new platform::ui::PullToRefresh(scroll, body_);
    pull_->setOnRefresh([this]() -> QCoro::Task<void> {
        // The local variable holds the notifier while the refresh runs. The screen itself is not
        // used after the await.
        auto notifier = messageThreadsProvider.notifier(*container_);
        co_await notifier->refresh();
    });
    body_->setDataWidget(pull_);
    column->addWidget(body_, 1);

    newMessage_ = new QPushButton(this);
    newMessage_->setObjectName(QStringLiteral("newMessageButton"));
    newMessage_->setProperty("variant", QStringLiteral("fab"));
    // An extended floating button: a rounded pill above the list.
    newMessage_->setStyleSheet(QStringLiteral("QPushButton { background-color: #9DC49C; color: #1A3A1A; border: none; "
                                              "border-radius: 16px; padding: 14px 20px; font-size: 14px; "
                                              "font-weight: 700; } QPushButton:hover { background-color: #8DB88C; }"));
    newMessage_->setCursor(Qt::PointingHandCursor);
    newMessage_->setIcon(platform::ui::KitIcons::icon(QStringLiteral("edit"), 20, QColor(0x1A, 0x3A, 0x1A)));
    connect(newMessage_, &QPushButton::clicked, this, [this] { showNewThreadSheet(); });

    // Any change of any message may change a tile: read the list again.
    QPointer<MessagesScreen> self(this);
    auto *client = container.read(backendClientProvider);
    // The empty filter takes in every row, and the new row is ignored because the whole list is
    // reloaded. As a child of the screen, the channel is removed together with it.
    channel_ = new MessageLiveChannel(
        *client, QStringLiteral("staff-thread-list"), QString(),
        [self](const QJsonObject &) {
            if (self)
                self->container_->invalidate(messageThreadsProvider);
        },
        [self] {
            if (self)
                self->container_->invalidate(messageThreadsProvider);
        },
        this);

    // Only now do all the widgets that render() writes to exist. This first call also registers
    // the watches that trigger the later ones.
    render();
}

MessagesScreen::~MessagesScreen() = default;

void MessagesScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    appBar_->title()->setText(texts->text(QStringLiteral("messagesTitle")));
    platform::ui::setButtonText(newMessage_, texts->text(QStringLiteral("messagesNewMessage")));
    newMessage_->adjustSize();
    empty_->setTexts(texts->text(QStringLiteral("messagesNoMessagesYet")),
                     texts->text(QStringLiteral("messagesStartConversation")));
    const auto threads = watcher_->watch(messageThreadsProvider);
    // The first callback tells AsyncView whether a loaded list counts as empty, the second fills
    // the data widget.
    body_->showValue<QList<MessageThread>>(
        threads, [](const QList<MessageThread> &list) { return list.isEmpty(); },
        [this](const QList<MessageThread> &) { renderTiles(); });
    placeButton();
}

void MessagesScreen::renderTiles()
{
    // threads points into value, so value has to stay alive until the loop is done.
    const auto value = container_->read(messageThreadsProvider);
    const QList<MessageThread> *threads = value.valueOrNull();
    if (!threads)
        return;
    const auto texts = AppLocalizations::of(this);
    const QString overflow = texts->text(QStringLiteral("messagesUnreadOverflow"));
    QHash<QString, ThreadTile *> kept;
    int position = 0;
    for (const MessageThread &thread : *threads) {
        // take() removes the tile from tiles_, so what is left after the loop belongs to threads
        // that are no longer listed. With tiles A and B and the new list C, A: C is created, A is
        // reused, and B remains to be deleted.
        ThreadTile *tile = tiles_.take(thread.id());
        if (!tile) {
            tile = new ThreadTile(thread, list_);
            // The click handler keeps the id, not the thread: a reused tile gets new thread data
            // later, but its id stays the same.
            const QString id = thread.id();
            connect(tile, &ThreadTile::clicked, this, [this, id] { openThread(id); });
        } else {
            tile->setThread(thread);
        }
        tile->setOverflowText(overflow);
        tile->setTimeLocale(texts->locale());
        // Inserting a widget that is already in the layout moves it. With A, B shown and the list
        // C, A, the tile C goes to 0 and A to 1, which leaves B behind them until it is deleted.
        listLayout_->insertWidget(position++, tile);
        kept.insert(thread.id(), tile);
    }
    qDeleteAll(tiles_);
    tiles_ = std::move(kept);
}

void MessagesScreen::openThread(const QString &threadId)
{
    // Subject and closed flag are taken from the tile at the time of the click, so they reflect
    // the last list shown. A thread whose tile has gone is not opened.
    const ThreadTile *tile = tiles_.value(threadId);
    if (!tile)
        return;
    const QVariantMap extra{{QStringLiteral("subject"), tile->thread().subject()},
                            {QStringLiteral("isClosed"), tile->thread().isClosed()}};
    container_->read(routerProvider)->push(QStringLiteral("/messages/thread/") + threadId, QVariant(extra));
}

QCoro::Task<void> MessagesScreen::showNewThreadSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    SheetOptions options;
    options.height = SheetOptions::Height::Fraction;
    // Initial and maximum height are equal, so the sheet opens at its largest and can only be made
    // smaller, down to half.
    options.initialFraction = 0.88;
    options.minFraction = 0.5;
    options.maxFraction = 0.88;
    // The result is not needed here: after a successful send, the sheet itself adds the thread to
    // the list and opens it.
    co_await ModalSheet::show<bool>(host, new NewThreadSheet(*container_), options);
}

// The button is in no layout, so it is placed by hand, 20 pixels from the right and bottom edges.
// In a 400 by 800 screen a button of 160 by 48 goes to x 220, y 732. It has to be called after a
// resize and after a text change, since another language changes the width; raise() keeps it above
// the list.
void MessagesScreen::placeButton()
{
    newMessage_->adjustSize();
    const QSize size = newMessage_->sizeHint();
    newMessage_->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
    newMessage_->raise();
}

void MessagesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

} // namespace zumbel

#include "moc_messages_screen.cpp"
