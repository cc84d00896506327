#include "app/features/incidents/incidents_notifier.h"

#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"

#include <QJsonObject>

namespace zumbel {

using platform::state::AsyncValue;
using platform::state::ProviderContainer;

namespace {

// The child's and the reporter's names as known on this device, for the
// lists to show while the report is queued (or read offline); nothing for a
// child this device has not read.
QCoro::Task<QJsonObject> shownNames(QPointer<ProviderContainer> container, QString childId, AppUser user)
{
    QJsonObject shown;
    if (!user.fullName().isEmpty())
        shown.insert(QStringLiteral("reporter_name"), user.fullName());
    try {
        auto reading = platform::state::alive(container).future(childDetailProvider(childId));
        const Child child = co_await std::move(reading);
        QJsonObject names{{QStringLiteral("id"), child.id()},
                          {QStringLiteral("first_name"), child.firstName()},
                          {QStringLiteral("last_name"), child.lastName()},
                          {QStringLiteral("class_id"), child.classId() ? QJsonValue(*child.classId()) : QJsonValue()}};
        if (child.className())
            names.insert(QStringLiteral("classes"), QJsonObject{{QStringLiteral("name"), *child.className()}});
        shown.insert(QStringLiteral("children"), names);
    } catch (...) {
        platform::core::debugLog(QStringLiteral("[Incident] child not known here, listed without a name: ") +
                                 platform::core::errorText(std::current_exception()));
    }
    co_return shown;
}

} // namespace

QCoro::Task<QList<Incident>> IncidentsNotifier::build()
{
    const platform::state::Ref r = ref();
    auto waitForUser = r.future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->hasRole())
        co_return QList<Incident>();
    auto repository = r.read(incidentsRepositoryProvider);
    auto read = repository->getIncidents(user->schoolId().value_or(QString()));
    QList<Incident> incidents = co_await std::move(read);
    co_return incidents;
}

QCoro::Task<std::optional<Incident>> IncidentsNotifier::create(Report report)
{
    auto self = shared_from_this(); // kept through the awaits
    // Checked after each wait: the container may be gone by then.
    const QPointer<ProviderContainer> container(&ref().container());
    auto waitForUser = container->future(currentUserProvider);
    const std::optional<AppUser> user = co_await std::move(waitForUser);
    if (!user || !user->hasRole())
        co_return std::nullopt;
    auto naming = shownNames(container, report.childId, *user);
    const QJsonObject shown = co_await std::move(naming);
    auto repository = platform::state::alive(container).read(incidentsRepositoryProvider);
    auto creating = repository->createIncident(report.childId, user->schoolId().value_or(QString()), report.classId,
                                               report.severity, report.occurredAt, report.description,
                                               report.bodyLocation, report.actionTaken, report.firstAidGiven,
                                               report.witnessedBy, user->id(), shown);
    Incident created = co_await std::move(creating);

    // Only a loaded list takes it (read, so a pending rebuild starts first); a
    // running or failed build decides for itself.
    const AsyncValue<QList<Incident>> current = platform::state::alive(container).read(incidentsNotifierProvider);
    if (!current.isLoading() && !current.hasError() && current.hasValue()) {
        QList<Incident> next{created};
        next.append(current.value());
        setState(AsyncValue<QList<Incident>>::data(std::move(next)));
    }
    co_return created;
}

} // namespace zumbel
