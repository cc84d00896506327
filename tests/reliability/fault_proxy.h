// A TCP proxy between the writer and the stand-in that injects network
// faults: everything refused, or one write stalled, cut after it was applied,
// refused with an error answer, answered by a gateway before it reaches the
// backend late, or made the moment to kill the writer; and a filter that
// refuses every write carrying a marker.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel::reliability {

class FaultProxy : public QObject {
    Q_OBJECT

public:
    // Late: a gateway answers 504 at once; the write reaches the backend
    // only at releaseLate().
    enum class OneShot { Stall, Cut, Refuse, KillBeforeSend, KillAfterApply, Late };

    explicit FaultProxy(quint16 upstreamPort, QObject *parent = nullptr);

    ~FaultProxy() override;
    quint16 port() const { return server_.serverPort(); }

    // Down: every connection is dropped at once, open ones included.
    void setDown(bool down);
    // Arms a fault for the next write request (POST, PATCH, PUT or DELETE on
    // the REST path); the next arm or disarm() replaces it.
    void arm(OneShot fault) { armed_ = fault; }
    // Also lets a write that waits for its answer to be cut get it after all.
    void disarm();
    // The fault that took effect since it was armed, if any.
    std::optional<OneShot> takeTriggered();
    // Called to kill the writer (KillBeforeSend, KillAfterApply).
    void setKiller(std::function<void()> kill) { kill_ = std::move(kill); }
    // Sends the write held by Late on to the backend; its answer goes
    // nowhere, and lateLanded() holds once it has come.
    void releaseLate();
    bool lateLanded() const { return lateLanded_; }
    // Every write whose request holds marker is refused by something on the
    // way: a 403 page without the backend's error body. Empty: none.
    void setFilter(QByteArray marker) { filter_ = std::move(marker); }

private:
    struct Link;
    void onConnection();
    void onClientData(Link *link);
    void forward(Link *link, const QByteArray &request, std::optional<OneShot> fault);
    void drop(Link *link);
    std::shared_ptr<Link> shared(Link *link) const;

    QTcpServer server_;
    quint16 upstreamPort_;
    bool down_ = false;
    std::optional<OneShot> armed_;
    std::optional<OneShot> triggered_;
    std::function<void()> kill_;
    QByteArray late_;
    bool lateLanded_ = false;
    QByteArray filter_;
    // Shared with the sockets' handlers: a link dropped inside one of them
    // (a failed write aborts its socket there and then) stays valid until
    // that handler returns.
    QList<std::shared_ptr<Link>> links_;
};

} // namespace zumbel::reliability
