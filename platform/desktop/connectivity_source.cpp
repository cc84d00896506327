/*
 * Passes a connection list on only when it differs from the last; the first always goes out.
 */
#include "platform/desktop/connectivity_source.h"

namespace zumbel::platform::desktop {

void ConnectivitySource::publish(const ConnectionTypes &types)
{
    // The comparison includes order, so the same types in another order count as a change.
    if (last_ && *last_ == types)
        return;
    last_ = types;
    emit connectivityChanged(types);
}

} // namespace zumbel::platform::desktop

#include "moc_connectivity_source.cpp"
