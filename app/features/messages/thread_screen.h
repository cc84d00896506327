// One conversation with parents: its messages by day, the composer, and
// closing or reopening the thread. Marks the thread read when it opens and
// reloads live when somebody else changes its messages.
#pragma once

#include "app/data/models/message.h"
#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zumbel {

class MessageLiveChannel;
class MessagesAppBar;
class ThreadInputBar;

namespace platform::ui {
class AsyncView;
}

class ThreadScreen : public QWidget {
    Q_OBJECT
public:
    // subject: from the route, none for the default; isClosed: the route's
    // flag until the backend's has been read.
    ThreadScreen(platform::state::ProviderContainer &container, QString threadId, std::optional<QString> subject,
                 bool isClosed, QWidget *parent = nullptr);
    ~ThreadScreen() override;

    const QString &threadId() const { return threadId_; }
    bool isClosedShown() const;
    ThreadInputBar *inputBar() const { return input_; }
    QScrollArea *messageList() const { return scroll_; }

    QCoro::Task<void> send();
    // "close" or "reopen"; anything else does nothing.
    QCoro::Task<void> changeClosed(QString change);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showSending(bool busy);
    void render();
    void renderMessages(const QList<Message> &messages, const QString &userId);
    void scrollToBottom();

    platform::state::ProviderContainer *container_;
    // Gone when the whole scope is torn down before the screen.
    QPointer<platform::state::ProviderContainer> scope_;
    platform::state::ProviderWatcher *watcher_;
    QString threadId_;
    std::optional<QString> subject_;
    bool routeClosed_;
    MessagesAppBar *appBar_;
    QToolButton *menu_;
    QAction *menuAction_;
    platform::ui::AsyncView *body_;
    QLabel *emptyLabel_;
    QScrollArea *scroll_;
    QWidget *list_;
    QVBoxLayout *listLayout_;
    QWidget *closedBanner_;
    QLabel *closedIcon_;
    QLabel *closedText_;
    ThreadInputBar *input_;
    MessageLiveChannel *channel_;
    QList<Message> shown_;
    QString shownUser_;
    QString shownLocale_;
    platform::ui::ActionFlag sending_{[this](bool busy) { showSending(busy); }};
    // The message being written: sent again under its id while its text is
    // the one that failed; a new id once it is sent or its text changes.
    QString messageId_ = newCreateId();
    QString failedText_;
    bool jumped_ = false;
};

} // namespace zumbel
