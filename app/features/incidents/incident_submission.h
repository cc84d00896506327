// What "Submit Report" records: the incident through the incidents notifier,
// then one incident_children row per other child involved. The rows are
// queued only when they may still go through later: their insert failed for
// a transient reason, or this incident still waits in the outbox and they
// must follow it. Any other refusal reaches the form, which keeps what was
// recorded and locks the incident's fields (the backend takes no change to a
// stored incident), so that its next press sends only the rows, under the ids
// they were given first.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zumbel {

class OutboxService;

namespace platform::backend {
class BackendClient;
}

struct IncidentSubmission {
    struct Involved {
        QString childId;
        QString message;
    };

    QString childId;
    QString severity;
    QDateTime occurredAt;
    QString description;
    QStringList bodyLocations; // in the order they were selected
    QString actionTaken;
    bool firstAidGiven = false;
    QString witnessedBy;
    QList<Involved> involved;

    // What earlier presses of the same form stored; the form keeps it between
    // presses and starts afresh after a success.
    struct Recorded {
        // The incident, when its involved rows were refused.
        std::optional<QString> incidentId;
        // Its fields as stored (backend names): a later press must not differ.
        QJsonObject fields;
        // Involved child -> row id: made once per report, so that a second
        // press never adds a second row for a child.
        QHash<QString, QString> rowIds;
    };
    Recorded recorded;
};

struct SubmissionOutcome {
    enum class Result { Saved, NoStaffUser, Failed };
    Result result = Result::Saved;
    // What this and earlier presses stored, for the form's next press.
    IncidentSubmission::Recorded recorded;
    std::exception_ptr failure;
};

// Never throws: failures come back in the outcome (a container gone meanwhile is one).
QCoro::Task<SubmissionOutcome> submitIncident(QPointer<platform::state::ProviderContainer> container,
                                              IncidentSubmission submission);

// Inserts one incident_children row per involved child (ids from rowIds when
// it names the child, else from newId, empty: version 4 UUIDs; new ids are
// added to rowIds), queuing them as above; other refusals are thrown. A row
// already queued is left to the queue, which takes its message as it is now.
QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<IncidentSubmission::Involved> involved,
                                       std::function<QString()> newId = {},
                                       std::shared_ptr<QHash<QString, QString>> rowIds = {});

// The row of one involved child; an empty message (after trimming) is null.
QJsonObject involvedChildRow(const QString &rowId, const QString &incidentId,
                             const IncidentSubmission::Involved &child);

// The first name of a full name: the text before its first space.
QString firstNameOf(const QString &fullName);

} // namespace zumbel
