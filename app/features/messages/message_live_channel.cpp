/*
 * Binds one realtime subscription on the messages table to the lifetime of a QObject. The
 * constructor registers the row callback before it subscribes, and the destructor gives the
 * channel back to the client. The status callback tells a first join from a rejoin, so that the
 * owner is told to reload only after a gap.
 */
#include "app/features/messages/message_live_channel.h"

#include <QPointer>

namespace zumbel {

using platform::backend::RealtimeChannel;

MessageLiveChannel::MessageLiveChannel(platform::backend::BackendClient &client, const QString &name,
                                       const QString &filter, OnChange onChange, std::function<void()> onRejoined,
                                       QObject *owner)
    : QObject(owner), client_(&client), channel_(client.channel(name))
{
    // The callbacks may outlive this object inside the channel for a moment:
    // they check it is still there.
    QPointer<MessageLiveChannel> self(this);
    channel_->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("messages"), filter,
                                [self, onChange](const QString &, const QJsonObject &newRow, const QJsonObject &) {
                                    if (self && onChange)
                                        onChange(newRow);
                                });
    // Joined once, then lost: the next join is a rejoin.
    struct Progress {
        bool joined = false;
        bool lost = false;
    };
    // Owned by the status callback rather than by this object, so a late status still finds valid
    // flags.
    auto progress = std::make_shared<Progress>();
    channel_->subscribe([self, progress, onRejoined](RealtimeChannel::Status status, const QString &) {
        if (status != RealtimeChannel::Status::Subscribed) {
            // A failure before the first join leaves lost false. Subscribed, another status,
            // Subscribed gives joined, then lost, then one onRejoined call.
            progress->lost = progress->joined;
            return;
        }
        const bool rejoined = progress->lost;
        progress->joined = true;
        progress->lost = false;
        if (rejoined && self && onRejoined)
            onRejoined();
    });
}

MessageLiveChannel::~MessageLiveChannel()
{
    client_->removeChannel(channel_);
}

} // namespace zumbel

#include "moc_message_live_channel.cpp"
