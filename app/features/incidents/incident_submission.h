// What "Submit Report" records: the incident through the incidents notifier,
// then one incident_children row per other child involved. The rows are
// queued only when they may still go through later: their insert failed for
// a transient reason, or an incident still waits in the outbox and they must
// follow it. Any other refusal reaches the form, which keeps the recorded
// incident's id so that its next press sends only the rows.
#pragma once

#include "platform/state/state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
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
    // Set when an earlier press recorded the incident but not its rows.
    std::optional<QString> recordedIncidentId;
};

struct SubmissionOutcome {
    enum class Result { Saved, NoStaffUser, Failed };
    Result result = Result::Saved;
    // The incident recorded by this or an earlier press, if any.
    std::optional<QString> incidentId;
    std::exception_ptr failure;
};

// Never throws: failures come back in the outcome (a container gone meanwhile is one).
QCoro::Task<SubmissionOutcome> submitIncident(QPointer<platform::state::ProviderContainer> container,
                                              IncidentSubmission submission);

// Inserts one incident_children row per involved child (ids from newId,
// empty: version 4 UUIDs), queuing them as above; other refusals are thrown.
QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<IncidentSubmission::Involved> involved,
                                       std::function<QString()> newId = {});

// The row of one involved child; an empty message (after trimming) is null.
QJsonObject involvedChildRow(const QString &rowId, const QString &incidentId,
                             const IncidentSubmission::Involved &child);

// The first name of a full name: the text before its first space.
QString firstNameOf(const QString &fullName);

} // namespace zumbel
