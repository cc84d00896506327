// Reading what the realtime socket receives: one frame of text, and the row
// change a "postgres_changes" frame carries. Pure, so that any bytes a server
// sends can be tried against them.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zumbel::platform::backend {

struct RealtimeFrame {
    QString topic;
    QString event;
    QJsonObject payload; // empty unless the frame's payload is an object
    QString ref;
    QString joinRef;
};

// nullopt unless the text is a JSON object with a topic and an event.
std::optional<RealtimeFrame> readRealtimeFrame(const QByteArray &text);

struct RealtimeChange {
    QList<qint64> bindingIds; // the server ids of the listeners it is for (>= 0)
    QString type; // INSERT, UPDATE or DELETE as the server wrote it
    QJsonObject newRow;
    QJsonObject oldRow;
};

RealtimeChange readRealtimeChange(const QJsonObject &payload);

} // namespace zumbel::platform::backend
