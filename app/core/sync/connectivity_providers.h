// Connectivity as the rest of the application sees it: the platform source,
// whether the device is online now, and a tick for each return of the
// connection after it was lost.
#pragma once

#include "platform/desktop/connectivity_source.h"
#include "platform/state/state.h"

#include <memory>

namespace zumbel {

// The platform's connectivity; the start-up and tests put their own in place.
extern const platform::state::Provider<std::shared_ptr<platform::desktop::ConnectivitySource>>
    connectivitySourceProvider;

// A list counts as online when it holds Wi-Fi, mobile or Ethernet.
bool isOnline(const platform::desktop::ConnectionTypes &types);

// 1, 2, 3 ... one value per change from an offline list to an online one.
extern const platform::state::StreamProvider<int> connectivityRefreshProvider;
// Whether the device is online now.
extern const platform::state::StreamProvider<bool> connectivityOnlineProvider;

} // namespace zumbel
