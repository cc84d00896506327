/*
 * Shows one thread as a view over providers: the watcher calls render, which sets texts, colours
 * and the open or closed look, then passes loaded messages to renderMessages. The live channel
 * does not touch widgets; it invalidates the thread's messages, and the new list comes back
 * through render. Sending goes through the messages notifier and closing through the repository,
 * both as coroutines that may outlast the screen. Code that runs later therefore holds guarded
 * pointers and copies instead of relying on the screen.
 */
#include "app/features/messages/thread_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/messages/date_divider.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/message_live_channel.h"
#include "app/features/messages/message_providers.h"
#include "app/features/messages/message_styles.h"
#include "app/features/messages/messages_app_bar.h"
#include "app/features/messages/thread_input_bar.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/ui/async_view.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"
#include "shared/zumbel_adaptive_colors.h"
#include "shared/zumbel_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using message_styles::css;

using namespace platform::state;
using message_styles::kErrorRed;
using platform::core::debugLog;
using platform::ui::KitIcons;

namespace {

// Days are compared in local time, as the reader sees them: at UTC+2, 23:30 UTC and 00:30 UTC are
// 01:30 and 02:30 of the same day, so no divider falls between them.
bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Decides whether renderMessages may keep its widgets. Lists match only with equal length and the
// same order of ids, read times, bodies and sender names. Other fields, such as createdAt, do not
// cause a rebuild by themselves, so a field that bubbles newly depend on has to be compared here
// too.
bool sameMessages(const QList<Message> &a, const QList<Message> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || a[i].readTime() != b[i].readTime() || a[i].body() != b[i].body() ||
            a[i].senderDisplayName() != b[i].senderDisplayName())
            return false;
    }
    return true;
}

// Started without waiting: a failure is logged once and dropped.
QCoro::Task<void> markReadDetached(QPointer<ProviderContainer> container, QString threadId)
{
    // Nobody awaits this task, so an exception has to end here. Getting the notifier is inside the
    // try as well, so a failure there is logged in the same way. Both parameters are taken by
    // value and live in the coroutine, not in the timer callback that started it.
    try {
        auto notifier = threadMessagesProvider(threadId).notifier(platform::state::alive(container));
        co_await notifier->markRead();
    } catch (...) {
        debugLog(QStringLiteral("[Messages] markRead failed: ") + platform::core::errorText(std::current_exception()));
    }
}

} // namespace

// The first render comes last because it touches the app bar, menu, body, banner and input, which
// must all exist by then.
ThreadScreen::ThreadScreen(ProviderContainer &container, QString threadId, std::optional<QString> subject,
                           bool isClosed, QWidget *parent)
    : QWidget(parent), container_(&container), scope_(&container),
      watcher_(new ProviderWatcher(container, this, [this] { render(); })), threadId_(std::move(threadId)),
      subject_(std::move(subject)), routeClosed_(isClosed)
{
    setObjectName(QStringLiteral("threadScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new MessagesAppBar(true, this);
    appBar_->title()->setObjectName(QStringLiteral("threadTitle"));
    appBar_->status()->setObjectName(QStringLiteral("threadStatus"));
    menu_ = new QToolButton();
    menu_->setObjectName(QStringLiteral("threadMenu"));
    menu_->setPopupMode(QToolButton::InstantPopup);
    menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_->setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(menu_);
    menuAction_ = menu->addAction(QString());
    menuAction_->setObjectName(QStringLiteral("threadMenuAction"));
    menu_->setMenu(menu);
    appBar_->addAction(menu_);
    column->addWidget(appBar_);
    connect(appBar_, &MessagesAppBar::backPressed, this, [this] { container_->read(routerProvider)->pop(); });
    // The direction is chosen at the click from the state shown at that moment, not stored with
    // the menu entry.
    connect(menuAction_, &QAction::triggered, this,
            [this] { changeClosed(isClosedShown() ? QStringLiteral("reopen") : QStringLiteral("close")); });

    body_ = message_styles::listBody(QStringLiteral("threadBody"), this);
    emptyLabel_ = new platform::ui::TextLabel();
    emptyLabel_->setObjectName(QStringLiteral("threadEmpty"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    body_->setEmptyWidget(emptyLabel_);
    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("threadMessages"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 12, 12, 12);
    listLayout_->setSpacing(0);
    scroll_->setWidget(list_);
    body_->setDataWidget(scroll_);
    column->addWidget(body_, 1);

    closedBanner_ = new QFrame(this);
    closedBanner_->setObjectName(QStringLiteral("threadClosedBanner"));
    auto *banner = new QHBoxLayout(closedBanner_);
    banner->setContentsMargins(16, 14, 16, 14);
    banner->setSpacing(8);
    closedIcon_ = new platform::ui::TextLabel(closedBanner_);
    closedText_ = new platform::ui::TextLabel(closedBanner_);
    closedText_->setObjectName(QStringLiteral("threadClosedText"));
    banner->addStretch();
    banner->addWidget(closedIcon_);
    banner->addWidget(closedText_);
    banner->addStretch();
    column->addWidget(closedBanner_);
    input_ = new ThreadInputBar(this);
    column->addWidget(input_);
    connect(input_, &ThreadInputBar::sendPressed, this, [this] { send(); });

    // Open before the thread is marked read, so no change in between is missed.
    QPointer<ThreadScreen> self(this);
    auto *client = container.read(backendClientProvider);
    const QPointer<ProviderContainer> scope = scope_;
    const QString id = threadId_;
    // Both callbacks check the screen and the container before use and carry their own copy of the
    // thread id. This one gets the new row and can skip the user's own messages; the second gets
    // no row, so it reloads without looking at a sender.
    channel_ = new MessageLiveChannel(
        *client, QStringLiteral("thread-") + threadId_, QStringLiteral("thread_id=eq.") + threadId_,
        [self, scope, id](const QJsonObject &newRow) {
            if (!self || !scope)
                return;
            // A missing or non-string sender_id becomes no value. With a user signed in that
            // differs from the user's id and reloads the list; with no user either, the two are
            // equal and nothing is reloaded.
            const QJsonValue sender = newRow.value(QStringLiteral("sender_id"));
            const std::optional<QString> senderId = sender.isString() ? std::optional(sender.toString()) : std::nullopt;
            const std::optional<AppUser> user = heldUser(scope->read(authNotifierProvider));
            const std::optional<QString> userId = user ? std::optional(user->id()) : std::nullopt;
            // The user's own sends are already in the list.
            if (senderId != userId)
                scope->invalidate(threadMessagesProvider(id));
        },
        [self, scope, id] {
            if (self && scope)
                scope->invalidate(threadMessagesProvider(id));
        },
        this);
    // Runs from the event loop, after the constructor has returned. With the screen as context,
    // the call is dropped if the screen is destroyed first; once started, the task goes on without
    // the screen.
    QTimer::singleShot(0, this, [scope, id] { markReadDetached(scope, id); });

    render();
}

ThreadScreen::~ThreadScreen()
{
    // As a child the channel would otherwise live until the QWidget destructor, when the members
    // of this class are already gone.
    delete channel_;
    // The list shows the new unread counts.
    if (scope_)
        scope_->invalidate(messageThreadsProvider);
}

// Reads without subscribing, so click handlers can call it too; render watches the same provider
// to be run again on a change. A null pointer means not known yet, which is different from false:
// if the route said closed and the backend says open, the thread shows as open.
bool ThreadScreen::isClosedShown() const
{
    const auto closed = container_->read(threadClosedProvider(threadId_));
    // Once read, the backend's flag decides (also while it is read again).
    if (const bool *value = closed.valueOrNull())
        return *value;
    return routeClosed_;
}

// Runs from the constructor, from the watcher and on a style change, so it must be repeatable: it
// sets properties on existing widgets and leaves building bubbles to renderMessages.
void ThreadScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const std::optional<AppUser> user = heldUser(watcher_->watch(authNotifierProvider));
    const QString userId = user ? user->id() : QString();
    // Watched only to be told of changes; the value is taken through isClosedShown, which adds the
    // route's flag as fallback.
    watcher_->watch(threadClosedProvider(threadId_));
    const bool closed = isClosedShown();
    const auto colors = platform::ui::KitColors::of(this);

    appBar_->title()->setText(subject_.value_or(texts->text(QStringLiteral("messagesMessage"))));
    appBar_->status()->setText(texts->text(closed ? QStringLiteral("threadClosed") : QStringLiteral("threadActive")));
    appBar_->status()->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;")
                                         .arg(css(closed ? kErrorRed : colors.textSecondary)));
    appBar_->status()->show();
    menu_->setIcon(KitIcons::icon(QStringLiteral("more_vert"), 24, colors.textPrimary));
    platform::ui::setActionText(
        menuAction_,
        texts->text(closed ? QStringLiteral("threadReopenConversation") : QStringLiteral("threadCloseConversation")));
    menuAction_->setIcon(
        KitIcons::icon(closed ? QStringLiteral("lock_open") : QStringLiteral("lock"), 20, colors.textPrimary));

    // Exactly one of the two is visible. Hiding the input does not clear it, so a draft is still
    // there when the thread is reopened.
    closedBanner_->setVisible(closed);
    input_->setVisible(!closed);
    closedBanner_->setStyleSheet(QStringLiteral("QFrame#threadClosedBanner { background-color: %1; border-top: 1px "
                                                "solid %2; }")
                                     .arg(css(colors.inputFill), css(colors.border)));
    closedIcon_->setPixmap(KitIcons::pixmap(QStringLiteral("lock"), 16, colors.textSecondary, devicePixelRatioF()));
    closedText_->setText(texts->text(QStringLiteral("threadConversationClosed")));
    closedText_->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(css(colors.textSecondary)));
    input_->setHint(texts->text(QStringLiteral("threadWriteMessageHint")));
    input_->setSendLabel(texts->text(QStringLiteral("messagesSend")));

    emptyLabel_->setText(texts->text(QStringLiteral("messagesNoMessagesYet")));
    emptyLabel_->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(colors.textHint)));
    const auto messages = watcher_->watch(threadMessagesProvider(threadId_));
    // renderMessages compares messages only and would miss a new language or user. An empty shown_
    // makes it skip that comparison and rebuild.
    if (texts->localeName() != shownLocale_ || userId != shownUser_)
        shown_.clear(); // texts or ownership change: lay the list out again
    shownLocale_ = texts->localeName();
    shownUser_ = userId;
    body_->showValue<QList<Message>>(
        messages, [](const QList<Message> &list) { return list.isEmpty(); },
        [this, userId](const QList<Message> &list) { renderMessages(list, userId); });
}

// Replaces all bubbles and dividers rather than patching them, and keeps the scroll position
// across the swap. The early return spares that work when render ran for another reason, such as a
// new theme or closed flag.
void ThreadScreen::renderMessages(const QList<Message> &messages, const QString &userId)
{
    if (!shown_.isEmpty() && sameMessages(shown_, messages))
        return;
    shown_ = messages;
    QScrollBar *bar = scroll_->verticalScrollBar();
    // Taken before the list is emptied, since removing the widgets can move the bar.
    const int position = bar->value();
    // takeAt gives up the item but does not delete its widget, so both are deleted here. The
    // closing stretch has no widget, and deleting null does nothing. Deleting at once also keeps
    // old bubbles out of the search in resizeEvent.
    while (QLayoutItem *item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto texts = AppLocalizations::of(this);
    const QString parentName = texts->text(QStringLiteral("threadParent"));
    // Bubbles take at most 72 percent of the window, cut to whole pixels: 390 gives 280.8, so 280.
    // resizeEvent uses the same factor and the two must agree, or bubbles would change width at
    // the first resize.
    const int maxWidth = int(window()->width() * 0.72);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &message = messages[i];
        // Relies on the list being in time order. Messages from Monday, Monday and Tuesday get a
        // divider before the first and the third. The test for index 0 comes first, so there is no
        // read before the start of the list.
        if (i == 0 || !sameDay(messages[i - 1].createdAt(), message.createdAt()))
            listLayout_->addWidget(new DateDivider(message.createdAt(), *texts, list_));
        auto *bubble = new MessageBubble(message, message.senderId() == userId, parentName, list_);
        bubble->setMaxBubbleWidth(maxWidth);
        listLayout_->addWidget(bubble);
    }
    // Takes up the spare height, so a short thread stays at the top instead of spreading out.
    listLayout_->addStretch();
    bar->setValue(position);
    // An empty list does not use up the jump; it waits for the first list with messages. The timer
    // lets the layout run first, because the bar's maximum does not cover the new bubbles until
    // then.
    if (!jumped_ && !messages.isEmpty()) {
        // Once per opening: later reloads leave the list where it is.
        jumped_ = true;
        QPointer<QScrollArea> scroll(scroll_);
        QTimer::singleShot(0, this, [scroll] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    }
}

// Adjusts the bubbles already there instead of rebuilding them. They are direct children of list_,
// so the search need not go deeper.
void ThreadScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int maxWidth = int(window()->width() * 0.72);
    for (MessageBubble *bubble : list_->findChildren<MessageBubble *>(Qt::FindDirectChildrenOnly))
        bubble->setMaxBubbleWidth(maxWidth);
}

// render sets style sheets on child widgets, not on this one; a sheet set here would send another
// StyleChange and call render again without end.
void ThreadScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme: colours are re-applied, nothing rebuilt.
    if (event->type() == QEvent::StyleChange)
        render();
}

void ThreadScreen::scrollToBottom()
{
    // After the next frame and one more, so the new bubble is laid out.
    QPointer<QScrollArea> scroll(scroll_);
    QTimer::singleShot(0, this, [scroll] {
        QTimer::singleShot(16, scroll, [scroll] {
            if (!scroll)
                return;
            QScrollBar *bar = scroll->verticalScrollBar();
            // No start value is set, so the animation begins wherever the bar stands. The end is
            // the maximum at this moment; a list that grows during the 200 ms is not followed. The
            // bar owns the animation, which deletes itself when it stops.
            auto *animation = new QPropertyAnimation(bar, "value", bar);
            animation->setDuration(200);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setEndValue(bar->maximum());
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    });
}

// Called when sending_ changes, so the button follows the same flag that send hands to its action.
void ThreadScreen::showSending(bool busy)
{
    input_->setSending(busy);
}

// Sends the trimmed text and puts it back on failure. The text and id are locals of the coroutine,
// so they outlive the screen if it closes during the wait. After the await, the screen is touched
// only through the reference that forWidget passes in.
QCoro::Task<void> ThreadScreen::send()
{
    const QString text = input_->field()->toPlainText().trimmed();
    // Text of nothing but spaces ends here, before the busy flag is involved.
    if (text.isEmpty())
        co_return;
    platform::ui::WidgetAction action(this, *container_, sending_);
    // Returns before the field is cleared, so a press that starts nothing leaves the typed text
    // alone.
    if (!action.started())
        co_return;
    input_->field()->clear();
    // A retry keeps its id, a different text gets a new one. If "Hello" fails under id A, pressing
    // send on "Hello" again uses A, while "Hello!" gets a fresh id. After a success failedText_ is
    // empty, which no text that reaches this line equals, so the next message starts with a new
    // id.
    if (text != failedText_)
        messageId_ = newCreateId();
    const QString messageId = messageId_;
    auto notifier = threadMessagesProvider(threadId_).notifier(*container_);
    // The exception is only stored in the catch, so success and failure are both handled in one
    // place below.
    std::exception_ptr failure;
    try {
        co_await notifier->sendMessage(text, messageId);
    } catch (...) {
        failure = std::current_exception();
    }
    action.forWidget([&](ThreadScreen &screen) {
        if (!failure) {
            // The next message is another, whatever it says.
            if (screen.messageId_ == messageId)
                screen.messageId_ = newCreateId();
            screen.failedText_.clear();
            return screen.scrollToBottom();
        }
        // This is the trimmed text, the same that goes back into the field, so an unchanged retry
        // compares equal and keeps its id.
        screen.failedText_ = text;
        // Not lost: the text goes back unless something new was typed meanwhile.
        if (screen.input_->field()->toPlainText().isEmpty())
            screen.input_->field()->setPlainText(text);
        // Without a window host no message appears, but the text has already been put back. If
        // createOutcomeMessage has nothing to say about the failure, the general text is shown
        // with the failure's own wording after it.
        if (auto *host = platform::ui::WindowHost::of(&screen)) {
            const auto texts = AppLocalizations::of(&screen);
            // The send arrow has no words: the message names its action.
            platform::ui::MessageBarRequest request(
                createOutcomeMessage(*texts, failure, texts->text(QStringLiteral("messagesSend")))
                    .value_or(texts->text(QStringLiteral("threadFailedToSend")) + failureText(*texts, failure)));
            request.background = kErrorRed;
            host->showMessage(request);
        }
    });
}

// Does not change the shown state itself: the banner, input and menu turn over when
// threadClosedProvider delivers a new value. A failure is logged, and the screen stays as it was.
QCoro::Task<void> ThreadScreen::changeClosed(QString change)
{
    const bool close = change == QStringLiteral("close");
    if (!close && change != QStringLiteral("reopen"))
        co_return;
    // Finishes even when the screen has been left meanwhile.
    platform::ui::WidgetAction action(this, *container_);
    // A copy held by the coroutine, because the member would go with the screen while the
    // repository call is still running.
    const QString id = threadId_;
    try {
        auto repo = container_->read(messageRepositoryProvider);
        if (close)
            co_await repo->closeThread(id);
        else
            co_await repo->reopenThread(id);
    } catch (...) {
        debugLog(QStringLiteral("[Messages] %1 failed: ").arg(change) +
                 platform::core::errorText(std::current_exception()));
    }
}

} // namespace zumbel

#include "moc_thread_screen.cpp"
