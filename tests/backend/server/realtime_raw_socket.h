// A websocket to the stand-in's realtime endpoint spoken frame by frame over
// the 1.0.0 serializer (JSON objects), keeping every frame it receives.
#pragma once

#include "tests/backend/server/request_bodies.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebSocket>

namespace zumbel::test {

// A nested value by a dotted path; numbers index arrays.
inline QJsonValue get(const QJsonValue &root, const QString &path)
{
    // For "payload.response.postgres_changes.0" three object keys are followed, then element 0 of
    // the array. A missing step gives an undefined value that reads as an empty object or array,
    // so a wrong path ends undefined instead of failing. A key made of digits can't be reached.
    QJsonValue v = root;
    for (const QString &part : path.split(u'.')) {
        bool index = false;
        const int i = part.toInt(&index);
        v = index ? v.toArray().at(i) : v.toObject().value(part);
    }
    return v;
}

// A raw client socket that keeps every frame it receives.
class RawSocket {
public:
    // Opens the connection and waits until it is up or dropped. It returns either way, so callers
    // check connected(). A null query gets the default key and version; any other, even an empty
    // one, is sent as given.
    explicit RawSocket(const BackendInfo &b, const QString &query = {},
                       const QString &path = QStringLiteral("/realtime/v1/websocket"))
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString &text) {
            // Text that is no JSON object is kept as an empty object.
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, &socket_, [this] { closed = true; });
        QString url = b.apiUrl + path + u'?' +
            (query.isNull() ? QStringLiteral("apikey=%1&vsn=1.0.0").arg(b.publishableKey) : query);
        url.replace(0, 4, QStringLiteral("ws"));
        socket_.open(QUrl(url));
        waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState || closed; });
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void sendText(const QByteArray &text) { socket_.sendTextMessage(QString::fromUtf8(text)); }
    void send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QJsonValue &joinRef = QJsonValue())
    {
        sendText(
            compact({{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", joinRef}}));
    }
    // The first frame with this topic and event (and ref, when given), waiting for it.
    QJsonObject await(const QString &topic, const QString &event, const QString &ref = {})
    {
        // The search starts at the oldest kept frame, so a reply that came before the call counts
        // too. Reusing a ref on a topic would therefore find the old reply. If the wait runs out,
        // the result is empty.
        QJsonObject found;
        waitUntil([&] {
            for (const QJsonObject &f : std::as_const(frames)) {
                if (f["topic"].toString() == topic && f["event"].toString() == event &&
                    (ref.isEmpty() || f["ref"].toString() == ref)) {
                    found = f;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Doesn't wait: a count means something only once a later change is known to have arrived.
    QList<QJsonObject> changesOn(const QString &topic) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &f : frames) {
            if (f["topic"].toString() == topic && f["event"].toString() == "postgres_changes")
                out << f;
        }
        return out;
    }
    // Waits until a change carrying body arrives on topic.
    QJsonObject awaitChange(const QString &topic, const QString &body)
    {
        QJsonObject found;
        waitUntil([&] {
            for (const QJsonObject &f : changesOn(topic)) {
                const QJsonObject data = get(f, "payload.data").toObject();
                // The old row is compared as well, so a change that carries the body only there is
                // found. Pass a body that is unique and not empty: a missing field reads as "" and
                // would match.
                if (get(data, "record.body").toString() == body || get(data, "old_record.body").toString() == body) {
                    found = f;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Joins for every event on messages, narrowed by filter if given, and returns the reply, be it
    // ok or error. ref doubles as join_ref, so a topic joined again needs a new one.
    QJsonObject join(const QString &topic, const QString &ref, const QString &token, const QString &filter = {})
    {
        QJsonObject binding{{"event", "*"}, {"schema", "public"}, {"table", "messages"}};
        if (!filter.isEmpty())
            binding.insert("filter", filter);
        send(topic, "phx_join",
             {{"config",
               QJsonObject{{"broadcast", QJsonObject{{"self", false}}},
                           {"presence", QJsonObject{{"key", ""}}},
                           {"postgres_changes", QJsonArray{binding}}}},
              {"access_token", token}},
             ref, ref);
        return await(topic, "phx_reply", ref);
    }
    QWebSocket &socket() { return socket_; }
    QList<QJsonObject> frames;
    bool closed = false;

private:
    // Declared last and so destroyed first: its handlers write to frames and closed, which must
    // outlive it.
    QWebSocket socket_;
};

} // namespace zumbel::test
