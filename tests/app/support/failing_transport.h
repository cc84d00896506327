// The real transport with chosen requests made to fail: the next requests of
// a method whose URL path contains a given part answer HTTP 500, as the
// backend does when a statement fails.
#pragma once

#include "platform/backend/http_transport.h"

#include <QList>
#include <memory>

namespace zumbel::test {

class FailingTransport final : public platform::backend::HttpTransport {
public:
    explicit FailingTransport(std::shared_ptr<platform::backend::HttpTransport> inner) : inner_(std::move(inner)) { }

    void failNext(QByteArray method, QString pathPart, int times = 1)
    {
        rules_.append({std::move(method), std::move(pathPart), times});
    }
    int failuresLeft() const
    {
        int left = 0;
        for (const Rule &rule : rules_)
            left += rule.remaining;
        return left;
    }

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override
    {
        for (Rule &rule : rules_) {
            if (rule.remaining > 0 && request.method == rule.method && request.url.path().contains(rule.pathPart)) {
                --rule.remaining;
                platform::backend::HttpResponse failed;
                failed.status = 500;
                failed.headers = {{"Content-Type", "application/json"}};
                failed.body = R"({"code":"XX000","message":"injected failure"})";
                co_return failed;
            }
        }
        auto sending = inner_->send(std::move(request));
        platform::backend::HttpResponse answer = co_await std::move(sending);
        co_return answer;
    }

private:
    struct Rule {
        QByteArray method;
        QString pathPart;
        int remaining;
    };
    std::shared_ptr<platform::backend::HttpTransport> inner_;
    QList<Rule> rules_;
};

} // namespace zumbel::test
