// The connections each client address holds at once. Every connection costs a
// descriptor and a place in a worker's event loop whether it sends anything or
// not, so one client must not take all of them; past the bound a new
// connection is refused at once.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

class QHostAddress;

namespace zumbel::backend {

// The stand-in's clients mostly share loopback, so the default leaves room
// for the realtime service's crowds (thousands of sockets) as well.
inline constexpr int kDefaultConnectionsPerAddress = 5000;
// Descriptors kept beside the connections: the database connections, files,
// the worker threads' event loops.
inline constexpr int kReservedDescriptors = 256;

// The address a client is counted under. Every loopback address
// (127.0.0.0/8, ::1) is one: a local client may use any of them.
QString clientKey(const QHostAddress &address);

// Raises the process's soft limit on open descriptors to its hard limit;
// returns the soft limit in force.
qint64 raiseDescriptorLimit();
// The default bound under a descriptor limit: kDefaultConnectionsPerAddress,
// or fewer so that kReservedDescriptors stay free.
int defaultConnectionsPerAddress(qint64 descriptorLimit);

class ConnectionTally {
public:
    // given: called after each give(), on the thread that gives the place back.
    explicit ConnectionTally(int perAddress, std::function<void()> given = {});

    // Takes a place for a connection from address (a clientKey); false,
    // taking none, when the address holds its bound already.
    bool take(const QString &address);
    void give(const QString &address);
    int held(const QString &address) const;
    int perAddress() const { return perAddress_; }

private:
    const int perAddress_;
    mutable QMutex mutex_;
    QHash<QString, int> byAddress_;
    const std::function<void()> given_;
};

} // namespace zumbel::backend
