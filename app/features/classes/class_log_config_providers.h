// Which daily-log sections a class fills in: read straight from the backend
// (no local copy); ClassesRepository::saveLogConfig writes them.
#pragma once

#include "app/data/models/class_log_config.h"
#include "platform/backend/backend_client.h"
#include "platform/state/state.h"

#include <QCoroTask>
#include <QString>

namespace zumbel {

// Keyed by class id. A class without a row reads as mood and meals on, with
// its class id and an empty school id. Failures become the error state.
extern const platform::state::FutureProviderFamily<ClassLogConfig, QString> classLogConfigProvider;

} // namespace zumbel
