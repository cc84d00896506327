// The messages destination: the thread list, kept current by a live channel
// on the messages table, with pull-to-refresh and the new-message button.
#pragma once

#include "platform/state/state.h"

#include <QHash>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace zumbel {

class MessageLiveChannel;
class MessagesAppBar;
class ThreadTile;
class ZumbelEmptyState;

namespace platform::ui {
class AsyncView;
class PullToRefresh;
} // namespace platform::ui

class MessagesScreen : public QWidget {
    Q_OBJECT
public:
    explicit MessagesScreen(platform::state::ProviderContainer &container, QWidget *parent = nullptr);
    ~MessagesScreen() override;

    platform::ui::PullToRefresh *pullToRefresh() const { return pull_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderTiles();
    void placeButton();
    void openThread(const QString &threadId);
    QCoro::Task<void> showNewThreadSheet();

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    MessagesAppBar *appBar_;
    platform::ui::AsyncView *body_;
    ZumbelEmptyState *empty_;
    platform::ui::PullToRefresh *pull_;
    QWidget *list_;
    QVBoxLayout *listLayout_;
    QHash<QString, ThreadTile *> tiles_;
    QPushButton *newMessage_;
    MessageLiveChannel *channel_;
};

} // namespace zumbel
