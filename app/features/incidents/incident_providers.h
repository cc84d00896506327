// The incidents repository of the incident screens.
#pragma once

#include "app/data/repositories/incident_repository.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// One repository for the run: the backend client, the local database, the
// outbox, the entity cache and version 4 UUIDs for new reports.
extern const platform::state::Provider<std::shared_ptr<IncidentsRepository>> incidentsRepositoryProvider;

} // namespace zumbel
