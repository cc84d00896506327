// Watches the bytes of one HTTP connection ahead of the HTTP parser and
// refuses a request whose body is over the limit before the body is read:
// by its Content-Length as soon as the headers are in, or, for a chunked body,
// as soon as the chunks pass the limit. The parser keeps a whole request in
// memory, so this is what bounds a client's memory; the bodies of all
// connections together are bounded by a BodyBudget (503 when one does not fit).
//
// It also closes a connection whose request does not come in: the head must
// be complete within kHeadTimeoutMs of the connection or of its first byte,
// and a body must not stall for kBodyStallMs nor take longer than kBodyTimeoutMs.
// A connection idle between requests (its answer out, or its reader taking
// none of it) is closed after kIdleTimeoutMs. Whatever
// headers a request carries, it is guarded; only a connection the HTTP layer
// really upgraded to a websocket (upgraded()) whose handshake then completed
// (handshakeDone()) is left to the realtime service.
//
// A head is read exactly as the HTTP layer reads it, or refused with 400
// before any of it reaches the parser: line ends are CRLF, no line is folded,
// every field line is a name and a colon, and the body is framed by one
// Transfer-Encoding "chunked" or one Content-Length, never by both. The lines
// of a chunked body are read as strictly: a size line ends in CRLF, one CRLF
// follows each chunk's data, and one the last chunk (no trailer fields). The
// HTTP layer reads the LF of that last CRLF, when its CR came in a read of its
// own, together with the byte after it: then the request is refused.
//
// After a refusal what comes in is read and dropped, for at most 5 s and
// 1 MiB (the body a refused head announced, up to 64 MiB); then the
// connection is closed.
//
// With a ConnectionTally, a connection past its address's bound is answered
// 429 and closed at once.
#pragma once

#include "backend/server/http_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;
class QTimer;

namespace zumbel::backend {

class BodyBudget;
class ConnectionTally;

inline constexpr qint64 kHeadTimeoutMs = 30 * 1000;
inline constexpr qint64 kBodyStallMs = 30 * 1000;
inline constexpr qint64 kBodyTimeoutMs = 10 * 60 * 1000;
inline constexpr qint64 kIdleTimeoutMs = 60 * 1000;
// After a refusal, what the reads after the refused one may bring before the
// connection is closed: a client sending on at full speed is cut off. A head
// that announced its body's length has that body drained, up to twice the
// largest body taken: a client may send it whole before it reads the answer
// (Qt's own does).
inline constexpr qint64 kMaxDrainBytes = 1024 * 1024;
inline constexpr qint64 kMaxDrainAnnouncedBytes = 2 * kMaxFunctionBodyBytes;

// Milliseconds on a clock that never goes back.
using SteadyClock = std::function<qint64()>;

class BodyLimitGuard : public QObject {
public:
    // Watches socket, whose readyRead must not yet be connected to anything
    // else: the guard has to see each byte before the parser takes it.
    // clock: empty for the process's own. connections: the places of the
    // socket's address, kept until the guard (a child of socket) is gone.
    explicit BodyLimitGuard(QTcpSocket *socket, BodyBudget &budget, SteadyClock clock = {},
                            ConnectionTally *connections = nullptr);
    ~BodyLimitGuard() override;

    // The guard of socket; null when it has none.
    static BodyLimitGuard *of(QTcpSocket *socket);
    // The HTTP parser reads the socket now, its readyRead connected after the
    // guard's. It takes one request a signal and leaves what follows unread
    // for a signal of its own: those bytes the guard has read already.
    void followParser();
    // The HTTP layer hands the socket to its websocket server, whose
    // handshake must complete within the head's time; until it does, the
    // bytes that server holds count against the budget.
    void upgraded();
    // The handshake is complete: what follows are frames, not requests.
    void handshakeDone();
    // The request being answered is the connection's last: what the client
    // sent after it, or sends from now on, is dropped unread.
    void endAfterAnswer();

    // Closes the connection when its request is overdue; a timer calls it.
    void checkDeadline();

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Handshake, Passive, Refused };

    void onReadyRead();
    void scan(const QByteArray &bytes);
    void startHead();
    void startRequest();
    void holdHandshake();
    bool takeLine(const QByteArray &bytes, qsizetype &pos);
    bool reserve(qint64 bytes);
    void finishBody();
    void setDeadline(qint64 at);
    // announced: the length of the body the refused head announced, if any.
    void refuse(int status, qsizetype limit, qint64 announced = 0);
    void refuseConnection();

    QTcpSocket *socket_;
    BodyBudget &budget_;
    SteadyClock clock_;
    QString address_;
    QTimer *timer_;
    State state_ = State::Head;
    QByteArray line_; // the head, or the chunk line, read so far
    qsizetype limit_ = 0;
    qint64 remaining_ = 0; // bytes of the body or chunk still to come
    qint64 bodyBytes_ = 0; // chunk bytes of this request so far
    qint64 scanned_ = 0; // of the bytes unread, those read already (followParser())
    bool followingParser_ = false;
    bool crTaken_ = false; // the parser's last byte was the CR of a chunked body's end
    qint64 drained_ = 0; // read and dropped after the read that was refused
    qint64 drainBound_ = kMaxDrainBytes; // past it the connection is closed
    bool aborting_ = false;
    qint64 reserved_ = 0; // of the budget, for the body being read
    qint64 returning_ = 0; // of the budget, given back once the parser is done with it
    qint64 deadline_ = -1; // on clock_; -1: none
    qint64 headStart_ = 0; // on clock_: when the head being read began
    qint64 bodyEnd_ = 0; // the latest a body being read may end
    bool idle_ = false; // between requests; deadline_ is the idle limit
    ConnectionTally *connections_ = nullptr; // holding a place there
};

} // namespace zumbel::backend
