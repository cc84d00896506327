// The backend client as the whole application reaches it.
#pragma once

#include "platform/backend/backend_client.h"
#include "platform/state/state.h"

#include <QString>

namespace zumbel {

// The process-wide backend client (tests may point it at their own client).
extern const platform::state::Provider<platform::backend::BackendClient *> backendClientProvider;

// The id of the account the client's session is of; empty while there is none.
QString sessionAccountId(platform::backend::BackendClient &client);

// sessionAccountId, again whenever another account (or none) holds the session.
extern const platform::state::StreamProvider<QString> signedInAccountProvider;

} // namespace zumbel
