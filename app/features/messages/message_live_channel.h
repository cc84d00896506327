// A realtime channel on the changes of the messages table that lives as long
// as its owner (a screen): opened and subscribed at once, removed when the
// owner goes. Realtime has no replay, so a join after a lost connection is
// reported as well: whatever changed in the gap must be read again.
#pragma once

#include "platform/backend/backend_client.h"

#include <QObject>
#include <functional>
#include <memory>

namespace zumbel {

class MessageLiveChannel : public QObject {
    Q_OBJECT
public:
    using OnChange = std::function<void(const QJsonObject &newRow)>;

    // filter: "<column>=eq.<value>" or empty for every row.
    MessageLiveChannel(platform::backend::BackendClient &client, const QString &name, const QString &filter,
                       OnChange onChange, std::function<void()> onRejoined, QObject *owner);
    ~MessageLiveChannel() override;

    const std::shared_ptr<platform::backend::RealtimeChannel> &channel() const { return channel_; }

private:
    platform::backend::BackendClient *client_;
    std::shared_ptr<platform::backend::RealtimeChannel> channel_;
};

} // namespace zumbel
