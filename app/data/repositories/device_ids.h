// Ids this device gives the rows it creates, and the insert that counts a row
// already stored under its id as this insert sent before.
#pragma once

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>

namespace zumbel {

// A create that has not been confirmed keeps its id: the same record created
// again (pressed again after a failure, or its form opened anew) goes under
// the id the backend may already have stored it under, instead of making a
// second one. Records are told apart by what they hold; a different record
// gets a new id.
class DeviceIds {
public:
    // The id for content (the row without its id, and without what changes
    // from one send to the next, such as the time it was sent).
    QString idFor(const QString &table, const QJsonObject &content);
    // The record is stored: the next one with the same content is another.
    void stored(const QString &table, const QJsonObject &content);
    // The same, for the record made under id.
    void storedUnder(const QString &id);

    // Inserts content under its id (see insertOwnRow) and answers the stored
    // row; once stored, the id is let go unless the record needs more steps
    // (then stored() lets it go). unkeyed: columns left out of the content
    // that tells records apart.
    QCoro::Task<QJsonObject> createRow(platform::backend::BackendClient &client, QString table, QJsonObject content,
                                       QString columns = QStringLiteral("*"), QStringList unkeyed = {},
                                       bool moreSteps = false);

private:
    static QString keyOf(const QString &table, const QJsonObject &content);
    QHash<QString, QString> pending_;
};

// Inserts row, whose "id" was made on this device, and answers the stored
// row with columns. A row already under that id is this insert sent before,
// its answer lost: that row is read back instead.
QCoro::Task<QJsonObject> insertOwnRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                      QString columns = QStringLiteral("*"));

// Inserts rows in one request; a row already stored under its id, or under
// alsoKey (a unique key, as the backend names it), counts as stored, and
// then each row is sent alone so that only those missing are added.
QCoro::Task<void> insertOwnRows(platform::backend::BackendClient &client, QString table, QJsonArray rows,
                                QString alsoKey = {});

} // namespace zumbel
