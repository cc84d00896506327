// Ids this device gives the rows it creates, and the insert that counts a row
// already stored under its id as this insert sent before.
#pragma once

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace zumbel {

// A new create's id: made when the user starts one create (a form opened, a
// message begun, the press that creates) and kept by it across its presses.
QString newCreateId();

// The id of one row of a create made of several, the same on every press.
QString partId(const QString &createId, const QString &part);

// What a press of a create stored under its id.
struct OwnRow {
    QJsonObject row;
    // Set when the row was stored by an earlier press and the backend
    // refused this press's changes to it (StoredWithEarlierValues).
    std::exception_ptr keptEarlier;
};

// The creates of one repository whose outcome is not known yet. A create goes
// under the id its form made; only a form that has never sent, opened anew
// with the same kind and content while such a create is unsettled, continues
// it under its id (its earlier form was dismissed after the failure). The
// first read that shows a row under the id settles a create of one row; one
// of several steps is settled only by its last. A create that ends stored, or
// surely not stored, is settled too.
class DeviceIds {
public:
    // How long an unsettled create may be continued by a form opened anew.
    static constexpr qint64 kUnsettledSeconds = 5 * 60;

    // The id a press of createId sends under (a new one when createId is
    // empty: a create nobody will press again).
    QString idFor(const QString &createId, const QString &kind, const QJsonObject &content);
    // The create sent under id ended with failure (none: stored). Kept to be
    // continued while the failure may have reached the backend.
    void finished(const QString &id, const QString &kind, const QJsonObject &content, std::exception_ptr failure);
    // The same for a create of several steps under id. Failed after its first
    // row was stored (firstStored), or perhaps stored (its answer lost), it
    // stays open until its last step is done, as keepUnsettled.
    void finishedSteps(const QString &id, const QString &kind, const QJsonObject &content, std::exception_ptr failure,
                       bool firstStored, const QString &doneBy = {});
    // The create's first row is stored, its other steps not yet: a form
    // opened anew continues it until they are done (settled(), or a read
    // showing doneBy, the row its last step stores). A read showing the first
    // row does not settle it.
    void keepUnsettled(const QString &id, const QString &kind, const QJsonObject &content, const QString &doneBy = {});
    void settled(const QString &id) { unsettled_.remove(id); }
    // Rows a read showed; each one's "id" settles its create.
    void seen(const QJsonArray &rows);
    void seen(const QString &id);
    bool isUnsettled(const QString &id) const { return unsettled_.contains(id); }
    // Whether the presses sent under id are still remembered.
    bool remembersPresses(const QString &id) const { return sent_.contains(id); }

    // Inserts content under the id of createId's press and answers the stored
    // row (see storeRow), throwing StoredWithEarlierValues where
    // the changes were refused. perPress: columns that change from one press
    // to the next without the user changing anything (the time it was sent):
    // they neither find an unsettled create nor count as an edit.
    QCoro::Task<QJsonObject> createRow(platform::backend::BackendClient &client, QString table, QString createId,
                                       QJsonObject content, QString columns = QStringLiteral("*"),
                                       QStringList perPress = {});
    // storeOwnRow for a row this device gives its id, remembering what each
    // press sent under that id: only a column still holding a value an
    // earlier press sent is brought to this press's value.
    QCoro::Task<OwnRow> storeRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                 QString columns = QStringLiteral("*"), QStringList perPress = {});

private:
    struct Unsettled {
        QString kind;
        QString content;
        QDateTime until;
        // Stored in part: settled only by doneBy, when it has one.
        bool partial = false;
        QString doneBy;
    };
    static QString keyOf(const QJsonObject &content);

    // Unsettled creates by id.
    QHash<QString, Unsettled> unsettled_;
    // The id each create's presses go under, once it has been pressed.
    QHash<QString, QString> pressed_;
    struct Sent {
        QList<QJsonObject> presses;
        // Forgotten after this, as an unsettled create is.
        QDateTime until;
    };
    // What each press sent, by the id of the row it went under, until its
    // create settles.
    QHash<QString, Sent> sent_;
    // Rows found stored under their id by a press that failed after: their
    // create stays unsettled whatever the failure.
    QSet<QString> storedUnread_;
};

// Inserts row, whose "id" was made on this device, and answers the stored
// row with columns. A row already under that id is this insert sent before,
// its answer lost: that row is read back instead. After a failure that may
// have reached the backend the id is read back at once: a row is the insert
// stored; none, or none readable, throws the failure (the insert may still
// land; a row already under its id that cannot be read throws the read's
// failure: stored, its outcome unknown). A row found is brought to what this
// press sent: a column, but for perPress, whose stored value differs and is
// one an earlier press sent (sentBefore) is updated by id, under the rights
// of an edit of the record; any other stored value was written by another
// device and is kept. Where the backend refuses the update, or a value kept
// so stands where this press sent one no earlier press sent (edited in the
// form too), the row comes back as stored with keptEarlier set.
// knownStored, when given, is set where the insert was refused as a row
// already under its id: stored, whatever follows.
QCoro::Task<OwnRow> storeOwnRow(platform::backend::BackendClient &client, QString table, QJsonObject row,
                                QString columns = QStringLiteral("*"), QStringList perPress = {},
                                QList<QJsonObject> sentBefore = {}, bool *knownStored = nullptr);

// Inserts rows in one request; a row already stored under its id, or under
// alsoKey (a unique key, as the backend names it), counts as stored, and
// then each row is sent alone so that only those missing are added.
QCoro::Task<void> insertOwnRows(platform::backend::BackendClient &client, QString table, QJsonArray rows,
                                QString alsoKey = {});

} // namespace zumbel
