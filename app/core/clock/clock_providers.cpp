/*
 * Reads the system clock anew on each call, keeping no value.
 */
#include "app/core/clock/clock_providers.h"

namespace zumbel {

const platform::state::Provider<Clock> clockProvider([](platform::state::Ref) -> Clock {
    return [] { return QDateTime::currentDateTime(); };
});

} // namespace zumbel
