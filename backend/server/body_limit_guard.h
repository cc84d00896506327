// Watches the bytes of one HTTP connection ahead of the HTTP parser and
// refuses a request whose body is over the limit before the body is read:
// by its Content-Length as soon as the headers are in, or, for a chunked body,
// as soon as the chunks pass the limit. The parser keeps a whole request in
// memory, so this is what bounds a client's memory.
#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace zumbel::backend {

class BodyLimitGuard : public QObject {
public:
    // Watches socket, whose readyRead must not yet be connected to anything
    // else: the guard has to see each byte before the parser takes it.
    explicit BodyLimitGuard(QTcpSocket *socket);

private:
    enum class State { Head, Body, ChunkSize, ChunkData, Trailer, Passive, Refused };

    void onReadyRead();
    void scan(const QByteArray &bytes);
    void startRequest();
    bool takeLine(const QByteArray &bytes, qsizetype &pos);
    void refuse(int status, qsizetype limit);

    QTcpSocket *socket_;
    State state_ = State::Head;
    QByteArray line_; // the head, or the chunk line, read so far
    qsizetype limit_ = 0;
    qint64 remaining_ = 0; // bytes of the body or chunk still to come
    qint64 bodyBytes_ = 0; // chunk bytes of this request so far
};

} // namespace zumbel::backend
