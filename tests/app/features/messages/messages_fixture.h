// The application signed in as the staff member of a messaging school, with
// helpers for the message screens, their sheets and their live channels.
#pragma once

#include "app/features/messages/message_providers.h"
#include "platform/ui/modal_entry.h"
#include "tests/app/features/messages/messaging_school.h"
#include "tests/app/support/app_screen_fixture.h"

#include <QPlainTextEdit>

namespace zumbel::test {

// The client's transport, which a test can take out of reach.
class SwitchableTransport : public platform::backend::HttpTransport {
public:
    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override;
    bool unreachable = false;

private:
    std::unique_ptr<platform::backend::HttpTransport> inner_;
};

struct TransportHolder {
    std::shared_ptr<SwitchableTransport> transport = std::make_shared<SwitchableTransport>();
    AppTestScope::Options options() const;
};

struct MessagesFixture : TransportHolder, AppScreenFixture {
    MessagingSchool m;

    explicit MessagesFixture(const QString &role = QStringLiteral("admin"), bool classBound = false);

    // Opens the thread list and waits for its tiles.
    void openList();
    // The channel of that name once it has joined.
    bool waitJoined(const QString &channelName);
    platform::ui::ModalEntry *top() const { return app->host()->topModal(); }
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        return top() ? top()->findChild<T *>(name) : nullptr;
    }
    void clickInModal(const QString &name);

    // Counts the reloads of an asynchronous provider (each turn to loading).
    template<typename P>
    std::shared_ptr<int> countReloads(const P &provider)
    {
        auto count = std::make_shared<int>(0);
        subscriptions.push_back(scope.container().listen(provider, [count](const auto *previous, const auto &next) {
            if (next.isLoading() && (!previous || !previous->isLoading()))
                ++*count;
        }));
        return count;
    }
    std::vector<platform::state::ProviderSubscription> subscriptions;
};

// Posts, as the parent, a message to a thread; answers its id.
QString parentPosts(const TestUser &parent, const QString &threadId, const QString &body);

} // namespace zumbel::test
