// The message repository of the message screens.
#pragma once

#include "app/data/repositories/message_repository.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// One repository for the run, on the process-wide backend client and the entity cache.
extern const platform::state::Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider;

} // namespace zumbel
