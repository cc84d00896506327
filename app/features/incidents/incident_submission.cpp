#include "app/features/incidents/incident_submission.h"

#include "app/core/db/database_providers.h"
#include "app/core/sync/duplicate_id.h"
#include "app/core/sync/outbox_service.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/transient.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/uuid.h"

#include <QJsonArray>

namespace zumbel {

using platform::state::alive;
using platform::state::ProviderContainer;

namespace {

QCoro::Task<std::optional<QString>> recordIncident(QPointer<ProviderContainer> container, const IncidentSubmission &s)
{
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
    auto notifier = incidentsNotifierProvider.notifier(alive(container));
    auto creating = notifier->create(std::move(report));
    const std::optional<Incident> created = co_await std::move(creating);
    co_return created ? std::optional(created->id()) : std::nullopt;
}

} // namespace

QCoro::Task<void> sendInvolvedChildren(platform::backend::BackendClient &client, OutboxService &outbox,
                                       QString incidentId, QList<IncidentSubmission::Involved> involved,
                                       std::function<QString()> newId)
{
    if (!newId)
        newId = &platform::core::newUuidV4;
    QJsonArray rows;
    for (const auto &child : involved)
        rows.append(involvedChildRow(newId(), incidentId, child));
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
    bool queueable = platform::backend::isTransient(failure);
    if (!queueable) {
        // Refused because the incident is not on the backend yet: they go after it.
        auto waiting = outbox.hasPending({QStringLiteral("incident")});
        queueable = co_await std::move(waiting);
    }
    if (!queueable)
        std::rethrow_exception(failure);
    platform::core::debugLog(QStringLiteral("[Incident] incident_children offline → outbox: ") +
                             platform::core::errorText(failure));
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        auto enqueue = outbox.enqueue(QStringLiteral("incident_child"), QStringLiteral("insert"),
                                      object.value(QStringLiteral("id")).toString(), object);
        co_await std::move(enqueue);
    }
}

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
    const qsizetype space = fullName.indexOf(u' ');
    return space < 0 ? fullName : fullName.left(space);
}

QCoro::Task<SubmissionOutcome> submitIncident(QPointer<ProviderContainer> container, IncidentSubmission submission)
{
    SubmissionOutcome outcome;
    outcome.incidentId = submission.recordedIncidentId;
    try {
        auto waitForUser = alive(container).future(currentUserProvider);
        const std::optional<AppUser> user = co_await std::move(waitForUser);
        if (!user || !user->hasRole()) {
            outcome.result = SubmissionOutcome::Result::NoStaffUser;
            co_return outcome;
        }
        if (!outcome.incidentId) {
            auto recording = recordIncident(container, submission);
            outcome.incidentId = co_await std::move(recording);
            if (!outcome.incidentId) {
                outcome.result = SubmissionOutcome::Result::NoStaffUser;
                co_return outcome;
            }
        }
        if (!submission.involved.isEmpty()) {
            auto sending = sendInvolvedChildren(*alive(container).read(backendClientProvider),
                                                *alive(container).read(outboxServiceProvider), *outcome.incidentId,
                                                submission.involved);
            co_await std::move(sending);
        }
        alive(container).invalidateFamily(adminIncidentsListProvider);
        alive(container).invalidateFamily(childIncidentsListProvider);
    } catch (...) {
        outcome.result = SubmissionOutcome::Result::Failed;
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace zumbel
