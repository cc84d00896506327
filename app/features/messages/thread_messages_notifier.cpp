#include "app/features/messages/thread_messages_notifier.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/messages/message_providers.h"

#include <QDateTime>
#include <algorithm>

namespace zumbel {

using namespace platform::state;
using Messages = QList<Message>;

QCoro::Task<Messages> ThreadMessagesNotifier::build()
{
    auto repo = ref().watch(messageRepositoryProvider);
    Messages messages = co_await repo->fetchMessages(threadId_);
    co_return withSent(std::move(messages));
}

Messages ThreadMessagesNotifier::withSent(Messages messages)
{
    // A read that started before a send finished comes back without it; the
    // user's own message stays on screen until a read brings it.
    for (auto it = sent_.begin(); it != sent_.end();) {
        const bool read = std::any_of(messages.begin(), messages.end(),
                                      [&](const Message &m) { return m.id() == it->id(); });
        if (read) {
            it = sent_.erase(it);
            continue;
        }
        const auto later = std::find_if(messages.begin(), messages.end(),
                                        [&](const Message &m) { return m.createdAt() > it->createdAt(); });
        messages.insert(later, *it);
        ++it;
    }
    return messages;
}

QCoro::Task<void> ThreadMessagesNotifier::markRead()
{
    auto self = shared_from_this(); // kept through the awaits
    // Checked after the wait: the container may be gone by then.
    const QPointer<ProviderContainer> container(&ref().container());
    const std::optional<AppUser> user = co_await container->future(currentUserProvider);
    if (!user)
        co_return;
    auto repo = platform::state::alive(container).read(messageRepositoryProvider);
    co_await repo->markThreadRead(threadId_, user->id());
    // Applied to whatever list is current now; a reload in flight wins later.
    const AsyncValue<Messages> current = state();
    if (current.form() != AsyncValue<Messages>::Form::Data)
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    Messages updated;
    updated.reserve(current.value().size());
    for (const Message &message : current.value()) {
        if (message.senderId() == user->id() || message.readTime()) {
            updated.append(message);
            continue;
        }
        Message::Fields fields{.id = message.id(),
                               .threadId = message.threadId(),
                               .senderId = message.senderId(),
                               .body = message.body(),
                               .readAt = now,
                               .createdAt = message.createdAt(),
                               .senderName = message.senderName()};
        updated.append(Message(std::move(fields)));
    }
    setState(AsyncValue<Messages>::data(std::move(updated)));
}

QCoro::Task<void> ThreadMessagesNotifier::sendMessage(QString body, QString createId)
{
    auto self = shared_from_this(); // kept through the awaits
    // Checked after the wait: the container may be gone by then.
    const QPointer<ProviderContainer> container(&ref().container());
    const std::optional<AppUser> user = co_await container->future(currentUserProvider);
    if (!user)
        co_return;
    auto repo = platform::state::alive(container).read(messageRepositoryProvider);
    Message sent = co_await repo->sendMessage(std::move(body), user->id(), threadId_, std::move(createId));
    sent_.append(sent);
    const AsyncValue<Messages> current = state();
    if (current.form() != AsyncValue<Messages>::Form::Data)
        co_return;
    setState(AsyncValue<Messages>::data(withSent(current.value())));
}

} // namespace zumbel
