/*
 * Carries one press of the report form to storage: the incident first, then a row for each other
 * child. submitIncident checks the user, records the incident or compares the form with what an
 * earlier press recorded, and hands the children to sendInvolvedChildren. That function tries to
 * update rows already queued, then a direct insert, then the outbox. The Recorded value comes in
 * with the submission and goes out with the outcome, so a press after a failure continues where
 * the last one stopped.
 */
#include "app/features/incidents/incident_submission.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/duplicate_id.h"
#include "app/core/sync/outbox_service.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/shell/write_reloads.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
#include "platform/core/date_time.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

#include <QJsonArray>

namespace zumbel {

using platform::state::alive;
using platform::state::ProviderContainer;

namespace {

// The incident's own fields as the form holds them, under the backend's names.
QJsonObject incidentFields(const IncidentSubmission &s)
{
    // Trimmed the same way as in recordIncident, so a later press that differs only in outer
    // spaces still compares equal. An empty list of body locations and a witness of nothing but
    // spaces both become null.
    const QString witness = s.witnessedBy.trimmed();
    return QJsonObject{
        {QStringLiteral("child_id"), s.childId},
        {QStringLiteral("severity"), s.severity},
        {QStringLiteral("occurred_at"), platform::core::formatInstant(s.occurredAt)},
        {QStringLiteral("description"), s.description.trimmed()},
        {QStringLiteral("body_location"),
         s.bodyLocations.isEmpty() ? QJsonValue() : QJsonValue(s.bodyLocations.join(QStringLiteral(", ")))},
        {QStringLiteral("action_taken"), s.actionTaken.trimmed()},
        {QStringLiteral("first_aid_given"), s.firstAidGiven},
        {QStringLiteral("witnessed_by"), witness.isEmpty() ? QJsonValue() : QJsonValue(witness)},
    };
}

// The stored incident takes no changes (the backend allows none): a press
// whose incident differs from the one recorded fails rather than say "saved"
// over the first version.
void refuseChangesToRecorded(const IncidentSubmission &s, const IncidentSubmission::Recorded &recorded)
{
    // The involved children are not among these fields, so they and their messages may still
    // change between presses.
    if (incidentFields(s) != recorded.fields)
        throw platform::core::ZumbelError(
            QStringLiteral("the report was saved before and its details can no longer be changed"));
}

// Gives the new incident's id, or nullopt when the notifier created none, which submitIncident
// reports as NoStaffUser. The submission is held by reference across the awaits, so the caller
// must keep it alive until the task ends.
QCoro::Task<std::optional<QString>> recordIncident(QPointer<ProviderContainer> container, const IncidentSubmission &s)
{
    // The report needs the child's class, which the form does not hold. If this load throws,
    // nothing has been created yet.
    auto childDetail = alive(container).future(childDetailProvider(s.childId));
    const Child child = co_await std::move(childDetail);
    IncidentsNotifier::Report report;
    report.childId = s.childId;
    report.classId = child.classId();
    report.severity = s.severity;
    report.occurredAt = s.occurredAt;
    report.description = s.description.trimmed();
    if (!s.bodyLocations.isEmpty())
        report.bodyLocation = s.bodyLocations.join(QStringLiteral(", "));
    report.actionTaken = s.actionTaken.trimmed();
    report.firstAidGiven = s.firstAidGiven;
    if (const QString witness = s.witnessedBy.trimmed(); !witness.isEmpty())
        report.witnessedBy = witness;
    // The container is checked again because it may have gone while the child was loading.
    auto notifier = incidentsNotifierProvider.notifier(alive(container));
    auto creating = notifier->create(std::move(report));
    const std::optional<Incident> created = co_await std::move(creating);
    co_return created ? std::optional(created->id()) : std::nullopt;
}

} // namespace

QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<IncidentSubmission::Involved> involved,
                                       std::function<QString()> newId, std::shared_ptr<QHash<QString, QString>> rowIds)
{
    if (!newId)
        newId = &platform::core::newUuidV4;
    // Without a caller's map the ids last for this call alone, and a retry would make new ones.
    if (!rowIds)
        rowIds = std::make_shared<QHash<QString, QString>>();
    QJsonArray rows;
    for (const auto &child : involved) {
        // The id enters the shared map before this child's first await, so the caller still gets
        // it when a later step throws.
        if (!rowIds->contains(child.childId))
            rowIds->insert(child.childId, newId());
        const QString rowId = rowIds->value(child.childId);
        const QJsonObject row = involvedChildRow(rowId, incidentId, child);
        // Queued by an earlier press: the drain sends it, with the message as
        // it reads now.
        auto carrying = outbox.replacePayload(QStringLiteral("incident_child"), rowId, row);
        if (co_await std::move(carrying) > 0)
            continue;
        // An operation can still be there although no payload was replaced. The row then stays
        // with the queue and is kept out of the direct insert.
        auto queued = outbox.hasOperationFor(QStringLiteral("incident_child"), rowId);
        if (co_await std::move(queued))
            continue;
        rows.append(row);
    }
    if (rows.isEmpty())
        co_return;
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the outbox
    // is asked after the block.
    std::exception_ptr failure;
    try {
        auto insert = client.from(QStringLiteral("incident_children")).insert(rows).execute();
        co_await std::move(insert);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The rows' ids are made here: one of them stored means the whole
    // insert went through before.
    if (isDuplicateId(failure, QStringLiteral("incident_children")))
        co_return;
    // A transient failure is reason enough to queue; the outbox is searched for the incident only
    // after other errors.
    bool queueable = platform::backend::isTransient(failure);
    if (!queueable) {
        // Refused because this incident is not on the backend yet: they go after it.
        auto waiting = outbox.hasOperationFor(QStringLiteral("incident"), incidentId);
        queueable = co_await std::move(waiting);
    }
    if (!queueable)
        std::rethrow_exception(failure);
    platform::core::debugLog(QStringLiteral("[Incident] incident_children offline → outbox: ") +
                             platform::core::errorText(failure));
    // Queued one by one under the row's id, the key by which replacePayload and hasOperationFor
    // find the row on a later press.
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        auto enqueue = outbox.enqueue(QStringLiteral("incident_child"), QStringLiteral("insert"),
                                      object.value(QStringLiteral("id")).toString(), object);
        co_await std::move(enqueue);
    }
}

// The same object serves as inserted row, queued payload and replacement payload, so a field added
// here reaches all three.
QJsonObject involvedChildRow(const QString &rowId, const QString &incidentId, const IncidentSubmission::Involved &child)
{
    const QString message = child.message.trimmed();
    return QJsonObject{
        {QStringLiteral("id"), rowId},
        {QStringLiteral("incident_id"), incidentId},
        {QStringLiteral("child_id"), child.childId},
        {QStringLiteral("role"), QStringLiteral("involved")},
        {QStringLiteral("parent_message"), message.isEmpty() ? QJsonValue() : QJsonValue(message)},
    };
}

QString firstNameOf(const QString &fullName)
{
    // "Ada Maria Berg" gives "Ada" and "Ada" stays as it is. The name is not trimmed, so one that
    // starts with a space gives an empty text.
    const qsizetype space = fullName.indexOf(u' ');
    return space < 0 ? fullName : fullName.left(space);
}

QCoro::Task<SubmissionOutcome> submitIncident(QPointer<ProviderContainer> container, IncidentSubmission submission)
{
    SubmissionOutcome outcome;
    // The reference below points into the outcome, so whatever is stored before an exception still
    // goes back to the form.
    outcome.recorded = submission.recorded;
    IncidentSubmission::Recorded &recorded = outcome.recorded;
    try {
        auto waitForUser = alive(container).future(currentUserProvider);
        const std::optional<AppUser> user = co_await std::move(waitForUser);
        if (!user || !user->hasRole()) {
            outcome.result = SubmissionOutcome::Result::NoStaffUser;
            co_return outcome;
        }
        if (!recorded.incidentId) {
            auto recording = recordIncident(container, submission);
            recorded.incidentId = co_await std::move(recording);
            if (!recorded.incidentId) {
                outcome.result = SubmissionOutcome::Result::NoStaffUser;
                co_return outcome;
            }
            // Taken once an id exists, so that the id and the fields later presses are compared
            // with belong to the same incident.
            recorded.fields = incidentFields(submission);
        } else {
            refuseChangesToRecorded(submission, recorded);
        }
        if (!submission.involved.isEmpty()) {
            auto rowIds = std::make_shared<QHash<QString, QString>>(recorded.rowIds);
            std::exception_ptr rowsFailure;
            try {
                auto sending = sendInvolvedChildren(*alive(container).read(backendClientProvider),
                                                    *alive(container).read(outboxServiceProvider), *recorded.incidentId,
                                                    submission.involved, {}, rowIds);
                co_await std::move(sending);
            } catch (...) {
                rowsFailure = std::current_exception();
            }
            // Copied back before the rethrow: without the ids made in this press, the next one
            // would give the same children new rows.
            recorded.rowIds = *rowIds;
            if (rowsFailure)
                std::rethrow_exception(rowsFailure);
        }
        // Reached when the incident is recorded and its rows, if there are any, are stored or
        // queued; a failed press skips it.
        reloadAfter(alive(container), DataWrite::incidentReported);
    } catch (...) {
        outcome.result = SubmissionOutcome::Result::Failed;
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace zumbel
