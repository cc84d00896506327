// A transport over Qt's network that holds the requests a test names, each
// either before it reaches the backend or after the backend answered it,
// until the test lets that one go: a test puts the planner's reads and saves
// in the order it wants.
#pragma once

#include "platform/backend/http_transport.h"
#include "platform/backend/network_transport.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace zumbel::test {

class GatedTransport final : public platform::backend::HttpTransport {
public:
    using Match = std::function<bool(const platform::backend::HttpRequest &)>;
    enum class Stage { BeforeSending, AfterAnswer };

    GatedTransport();

    // Holds the next request match takes, at stage, under name.
    void hold(const QString &name, Stage stage, Match match);
    // True while the named request waits at its stage.
    bool holding(const QString &name) const;
    void release(const QString &name);

    QCoro::Task<platform::backend::HttpResponse> send(platform::backend::HttpRequest request) override;

    // The planner's read of the week starting monday, its save of any week,
    // and the read of the signed-in user's profile.
    static Match readOfWeek(const QDate &monday);
    static Match saveOfWeek();
    static Match readOfProfile();

private:
    struct Gate {
        Stage stage;
        Match match;
        bool taken = false;
        bool waiting = false;
        QObject opened; // its name is set when the test lets the request go
    };
    QCoro::Task<void> wait(std::shared_ptr<Gate> gate);

    platform::backend::NetworkTransport network_;
    std::map<QString, std::shared_ptr<Gate>> gates_;
};

} // namespace zumbel::test
