#include "backend/server/body_limit_guard.h"

#include "backend/server/api_error.h"
#include "backend/server/body_budget.h"
#include "backend/server/connection_tally.h"
#include "backend/server/http_types.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <climits>

namespace zumbel::backend {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxChunkLineBytes = 4096;
// The HTTP layer drops every field of a head with more (its own limit).
constexpr qsizetype kMaxHeaderFields = 100;
// After a refusal the rest of the upload is read and dropped for a while, so
// that the client sees the answer instead of a reset connection.
constexpr int kDrainMs = 5000;

// Whether text[from, end of text) holds a CR or LF that is not part of a CRLF.
// A CR at the very end is judged once the next byte is in.
bool hasBareLineEnd(const QByteArray &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n')
            return true;
    }
    return false;
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// How a head's fields frame its body. Refused (400, or 431 past the field
// limit) is every head the HTTP layer could read otherwise than the guard:
// it folds continuation lines, joins repeated fields, looks for "chunked"
// anywhere in Transfer-Encoding, takes the first Content-Length, and drops
// all fields of a head it cannot parse.
struct Framing {
    int refusal = 0;
    bool chunked = false;
    QByteArray length; // Content-Length; empty when none
};

Framing refusedWith(int status)
{
    Framing framing;
    framing.refusal = status;
    return framing;
}

Framing readFraming(const QList<QByteArray> &fields)
{
    if (fields.size() > kMaxHeaderFields)
        return refusedWith(431);
    int encodings = 0;
    int lengths = 0;
    Framing framing;
    for (const QByteArray &field : fields) {
        if (field.startsWith(' ') || field.startsWith('\t')) // obsolete line folding
            return refusedWith(400);
        const qsizetype colon = field.indexOf(':');
        const QByteArray name = field.left(colon);
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenChar))
            return refusedWith(400);
        const QByteArray value = field.mid(colon + 1).trimmed();
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            ++encodings;
            if (value.compare("chunked", Qt::CaseInsensitive) != 0)
                return refusedWith(400);
            framing.chunked = true;
        } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            ++lengths;
            if (value.isEmpty() ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refusedWith(400);
            framing.length = value;
        }
    }
    if (encodings > 1 || lengths > 1 || (encodings > 0 && lengths > 0))
        return refusedWith(400);
    return framing;
}

qint64 processClock()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

} // namespace

BodyLimitGuard::BodyLimitGuard(QTcpSocket *socket, BodyBudget &budget, SteadyClock clock, ConnectionTally *connections)
    : QObject(socket), socket_(socket), budget_(budget), clock_(clock ? std::move(clock) : SteadyClock(processClock)),
      address_(clientKey(socket->peerAddress())), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &BodyLimitGuard::checkDeadline);
    connect(socket_, &QTcpSocket::readyRead, this, &BodyLimitGuard::onReadyRead);
    // An answer still going out is no idleness: the wait runs from its last bytes.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (idle_)
            setDeadline(clock_() + kIdleTimeoutMs);
    });
    if (connections && !connections->take(address_)) {
        refuseConnection();
        return;
    }
    connections_ = connections;
    startHead();
}

BodyLimitGuard::~BodyLimitGuard()
{
    if (reserved_ + returning_ > 0)
        budget_.give(address_, reserved_ + returning_);
    if (connections_)
        connections_->give(address_);
}

BodyLimitGuard *BodyLimitGuard::of(QTcpSocket *socket)
{
    for (QObject *child : socket->children()) {
        if (auto *guard = dynamic_cast<BodyLimitGuard *>(child))
            return guard;
    }
    return nullptr;
}

void BodyLimitGuard::followParser()
{
    followingParser_ = true;
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        scanned_ = socket_->bytesAvailable();
        // The parser has taken every byte, the last one the CR of a chunked
        // body's final CRLF: for its LF it reads two bytes at once, and takes
        // whatever follows the LF in the same read as part of the body.
        crTaken_ = scanned_ == 0 && state_ == State::Trailer && line_ == "\r";
    });
}

void BodyLimitGuard::upgraded()
{
    if (state_ == State::Refused)
        return;
    state_ = State::Handshake;
    idle_ = false;
    line_.clear();
    setDeadline(headStart_ + kHeadTimeoutMs);
    // The HTTP layer drops every connection to the socket's signals as it
    // hands the socket over: watch again once it has.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (state_ != State::Handshake)
                return;
            connect(socket_, &QTcpSocket::readyRead, this, &BodyLimitGuard::onReadyRead, Qt::UniqueConnection);
            holdHandshake();
        },
        Qt::QueuedConnection);
}

void BodyLimitGuard::handshakeDone()
{
    if (state_ != State::Handshake)
        return;
    state_ = State::Passive;
    setDeadline(-1);
    disconnect(socket_, &QTcpSocket::readyRead, this, &BodyLimitGuard::onReadyRead);
    if (reserved_ > 0)
        budget_.give(address_, std::exchange(reserved_, 0));
}

// The websocket server keeps what came in unread until the handshake's head
// is complete.
void BodyLimitGuard::holdHandshake()
{
    const qint64 held = socket_->bytesAvailable();
    if (held > reserved_ && !reserve(held - reserved_))
        refuse(503, limit_);
}

void BodyLimitGuard::endAfterAnswer()
{
    if (state_ == State::Passive || state_ == State::Handshake)
        return;
    state_ = State::Refused;
    socket_->readAll();
    if (reserved_ > 0)
        budget_.give(address_, std::exchange(reserved_, 0));
    // Left to wait for: its answer going out.
    idle_ = true;
    setDeadline(clock_() + kIdleTimeoutMs);
}

void BodyLimitGuard::startHead()
{
    headStart_ = clock_();
    setDeadline(headStart_ + kHeadTimeoutMs);
}

void BodyLimitGuard::setDeadline(qint64 at)
{
    deadline_ = at;
    if (at < 0)
        timer_->stop();
    else
        timer_->start(int(std::clamp<qint64>(at - clock_(), 0, INT_MAX)));
}

void BodyLimitGuard::checkDeadline()
{
    if (deadline_ < 0)
        return;
    const qint64 now = clock_();
    if (now < deadline_) {
        timer_->start(int(std::min<qint64>(deadline_ - now, INT_MAX)));
        return;
    }
    deadline_ = -1;
    state_ = State::Refused;
    if (reserved_ > 0)
        budget_.give(address_, std::exchange(reserved_, 0));
    if (!std::exchange(idle_, false))
        return socket_->abort();
    // Idle: an answer whose reader took none of it for so long is dropped.
    if (socket_->bytesToWrite() > 0)
        return socket_->abort();
    socket_->disconnectFromHost();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(kDrainMs, socket_, [socket = socket_] { socket->abort(); });
}

bool BodyLimitGuard::reserve(qint64 bytes)
{
    if (!budget_.take(address_, bytes))
        return false;
    reserved_ += bytes;
    return true;
}

void BodyLimitGuard::finishBody()
{
    // Until the next head begins the connection is idle.
    idle_ = true;
    setDeadline(clock_() + kIdleTimeoutMs);
    const qint64 bytes = std::exchange(reserved_, 0);
    if (bytes == 0)
        return;
    // The parser answers the request within this same readyRead, so the
    // body is gone once the event loop is back.
    returning_ += bytes;
    QMetaObject::invokeMethod(
        this,
        [this, bytes] {
            returning_ -= bytes;
            budget_.give(address_, bytes);
        },
        Qt::QueuedConnection);
}

void BodyLimitGuard::onReadyRead()
{
    if (state_ == State::Passive)
        return;
    if (state_ == State::Handshake)
        return holdHandshake();
    if (state_ == State::Refused) {
        // Drop what arrives; the parser's read transaction must not keep it.
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        drained_ += socket_->readAll().size();
        if (drained_ > drainBound_ && !aborting_) {
            aborting_ = true;
            // Once the parser, told of these bytes too, is done with the socket.
            QMetaObject::invokeMethod(
                socket_, [socket = socket_] { socket->abort(); }, Qt::QueuedConnection);
        }
        return;
    }
    // What is unread now is new but for what the parser left of the last signal.
    const qint64 available = socket_->bytesAvailable();
    const qint64 seen = std::min(scanned_, available);
    if (followingParser_)
        scanned_ = available;
    const QByteArray fresh = socket_->peek(available).sliced(seen);
    if (crTaken_ && !fresh.isEmpty()) {
        crTaken_ = false;
        // The parser would read the LF and the next byte as the body's end,
        // and the next request without that byte.
        if (fresh.size() > 1 && fresh.front() == '\n')
            return refuse(400, limit_);
    }
    scan(fresh);
}

void BodyLimitGuard::scan(const QByteArray &bytes)
{
    if (state_ != State::Head && state_ != State::Passive && state_ != State::Refused && !bytes.isEmpty())
        deadline_ = std::min(clock_() + kBodyStallMs, bodyEnd_); // the body moves
    qsizetype pos = 0;
    while (pos < bytes.size() && state_ != State::Passive && state_ != State::Refused) {
        switch (state_) {
        case State::Head: {
            if (line_.isEmpty() && std::exchange(idle_, false))
                startHead(); // the next request begins
            // Line ends are checked as they come: the HTTP layer reads a head
            // ending in bare LFs before this guard would see it end.
            const qsizetype checkFrom = std::max<qsizetype>(0, line_.size() - 1);
            const bool complete = takeLine(bytes, pos);
            if (hasBareLineEnd(line_, checkFrom))
                return refuse(400, limit_);
            if (line_.size() > kMaxHeadBytes) // whether it came in pieces or at once
                return refuse(431, kMaxHeadBytes);
            if (complete)
                startRequest();
            break;
        }
        case State::Body:
        case State::ChunkData: {
            const qint64 step = std::min<qint64>(remaining_, bytes.size() - pos);
            pos += step;
            remaining_ -= step;
            if (remaining_ == 0 && state_ == State::Body) {
                state_ = State::Head;
                finishBody();
            } else if (remaining_ == 0) {
                state_ = State::ChunkEnd;
            }
            break;
        }
        // Chunk lines are read strictly: the HTTP layer takes a size line only
        // up to a CRLF, reads a blank line where a size is due as the last
        // chunk, and the two bytes after the last chunk as the body's end
        // (trailer fields would be a request of their own).
        case State::ChunkSize:
            if (!takeLine(bytes, pos)) {
                if (line_.size() > kMaxChunkLineBytes)
                    return refuse(400, limit_);
                break;
            }
            {
                bool ok = false;
                const qint64 size = line_.split(';').first().trimmed().toLongLong(&ok, 16);
                const bool bare = hasBareLineEnd(line_, 0);
                line_.clear();
                if (!ok || size < 0 || bare)
                    return refuse(400, limit_);
                bodyBytes_ += size;
                if (bodyBytes_ > limit_)
                    return refuse(413, limit_);
                if (!reserve(size))
                    return refuse(503, limit_);
                if (size == 0) {
                    state_ = State::Trailer;
                } else {
                    remaining_ = size;
                    state_ = State::ChunkData;
                }
            }
            break;
        case State::ChunkEnd:
        case State::Trailer: // a CRLF and nothing else
            // Refused at the first byte that is not of it: the parser takes
            // the two bytes after the last chunk as the end whatever they are,
            // and serves the request once a read ends with them.
            if (!takeLine(bytes, pos)) {
                if (!QByteArrayView("\r\n").startsWith(line_))
                    return refuse(400, limit_);
                break;
            }
            if (line_ != "\r\n")
                return refuse(400, limit_);
            line_.clear();
            if (state_ == State::ChunkEnd) {
                state_ = State::ChunkSize;
            } else {
                state_ = State::Head;
                finishBody();
            }
            break;
        case State::Handshake:
        case State::Passive:
        case State::Refused:
            break;
        }
    }
}

// Adds bytes up to the end of a line (head: up to the blank line) to line_;
// true when it is complete.
bool BodyLimitGuard::takeLine(const QByteArray &bytes, qsizetype &pos)
{
    const QByteArray end = state_ == State::Head ? QByteArray("\r\n\r\n") : QByteArray("\n");
    // The end may straddle two reads: look from just before what is new.
    const qsizetype before = line_.size();
    line_.append(bytes.constData() + pos, bytes.size() - pos);
    const qsizetype from = std::max<qsizetype>(0, before - end.size() + 1);
    const qsizetype found = line_.indexOf(end, from);
    if (found < 0) {
        pos = bytes.size();
        return false;
    }
    const qsizetype keep = found + end.size();
    pos += keep - before;
    line_.truncate(keep);
    return true;
}

void BodyLimitGuard::startRequest()
{
    QList<QByteArray> lines = line_.split('\n');
    line_.clear();
    for (QByteArray &l : lines)
        l.chop(1); // the CR; a line end is always CRLF here
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return;
    const QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray target = requestLine.size() > 1 ? requestLine.at(1) : QByteArray();
    const qsizetype query = target.indexOf('?');
    limit_ = maxBodyBytes(QString::fromLatin1(query < 0 ? target : target.left(query)));
    bodyBytes_ = 0;
    // An upgrade request too: until the HTTP layer has upgraded the socket
    // (upgraded()), its body and what follows are requests like any other.
    const qint64 now = clock_();
    bodyEnd_ = now + kBodyTimeoutMs;
    const Framing framing = readFraming(lines);
    if (framing.refusal != 0)
        return refuse(framing.refusal, limit_);
    if (framing.chunked) {
        state_ = State::ChunkSize;
        deadline_ = now + kBodyStallMs;
        return;
    }
    if (framing.length.isEmpty())
        return finishBody(); // no body; the next head follows
    bool ok = false;
    const qint64 size = framing.length.toLongLong(&ok);
    if (!ok || size > limit_) // more digits than a qint64 holds, too
        return refuse(413, limit_, ok ? size : 0);
    if (size == 0)
        return finishBody();
    if (!reserve(size))
        return refuse(503, limit_, size);
    remaining_ = size;
    state_ = State::Body;
    deadline_ = now + kBodyStallMs;
}

void BodyLimitGuard::refuse(int status, qsizetype limit, qint64 announced)
{
    // What is sent of a refused body is dropped, not held.
    setDeadline(-1);
    drainBound_ = std::clamp(announced, kMaxDrainBytes, kMaxDrainAnnouncedBytes);
    if (reserved_ > 0)
        budget_.give(address_, std::exchange(reserved_, 0));
    HttpResponse response;
    QByteArray head;
    switch (status) {
    case 413:
        response = ApiError::payloadTooLarge(limit).response();
        head = "HTTP/1.1 413 Payload Too Large";
        break;
    case 431:
        response = HttpResponse::json(431, QByteArray(R"({"message":"Request headers too large"})"));
        head = "HTTP/1.1 431 Request Header Fields Too Large";
        break;
    case 503:
        response = HttpResponse::json(
            503,
            QByteArray(R"({"message":"The server holds too many request bodies at once; try again in a moment"})"));
        head = "HTTP/1.1 503 Service Unavailable";
        break;
    default:
        response = HttpResponse::json(status,
                                      state_ == State::Head ? QByteArray(R"({"message":"Malformed request head"})")
                                                            : QByteArray(R"({"message":"Malformed request body"})"));
        head = "HTTP/1.1 " + QByteArray::number(status) + " Bad Request";
    }
    head += "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    state_ = State::Refused;
    socket_->write(head + response.body);
    if (socket_->isTransactionStarted())
        socket_->commitTransaction();
    socket_->readAll();
    socket_->flush();
    QTimer::singleShot(kDrainMs, socket_, [socket = socket_] { socket->abort(); });
}

void BodyLimitGuard::refuseConnection()
{
    state_ = State::Refused;
    // Once the event loop is back: whoever takes the socket is attached by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QByteArray body = R"({"message":"too many connections from this address"})";
            socket_->write("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket_->disconnectFromHost();
            if (socket_->state() != QAbstractSocket::UnconnectedState)
                QTimer::singleShot(kDrainMs, socket_, [socket = socket_] { socket->abort(); });
        },
        Qt::QueuedConnection);
}

} // namespace zumbel::backend
