// The incident screens' state: the repository, the notifier that records new
// reports, and the school's and one child's incident lists (row maps, newest
// occurrence first, answered from their cached copy when the backend fails).
#pragma once

#include "app/data/repositories/incident_repository.h"
#include "app/features/incidents/incidents_notifier.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QList>
#include <memory>

namespace zumbel {

// One repository for the run: the backend client, the local database, the
// outbox, the entity cache and version 4 UUIDs for new reports.
extern const platform::state::Provider<std::shared_ptr<IncidentsRepository>> incidentsRepositoryProvider;

// Kept for the run; rebuilt when the signed-in user changes.
extern const platform::state::AsyncNotifierProvider<IncidentsNotifier> incidentsNotifierProvider;

// Keyed by school id, kept for the run: at most 200 incidents with the child,
// its class, the involved children and "reporter_name".
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> adminIncidentsListProvider;

// Keyed by child id, dropped when nothing watches it: every incident of the
// child with "reporter_name".
extern const platform::state::FutureProviderFamily<QList<QJsonObject>, QString> childIncidentsListProvider;

} // namespace zumbel
