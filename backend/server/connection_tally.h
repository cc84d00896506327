// The connections each client address holds at once. Every connection costs a
// descriptor and a place in a worker's event loop whether it sends anything or
// not, so one client must not take all of them; past the bound a new
// connection is refused at once.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

namespace zumbel::backend {

// The stand-in's clients mostly share loopback, so the default leaves room
// for the realtime service's crowds (thousands of sockets) as well.
inline constexpr int kDefaultConnectionsPerAddress = 5000;

class ConnectionTally {
public:
    explicit ConnectionTally(int perAddress);

    // Takes a place for a connection from address; false, taking none, when
    // the address holds its bound already.
    bool take(const QString &address);
    void give(const QString &address);
    int held(const QString &address) const;
    int perAddress() const { return perAddress_; }

private:
    const int perAddress_;
    mutable QMutex mutex_;
    QHash<QString, int> byAddress_;
};

} // namespace zumbel::backend
