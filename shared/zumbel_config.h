// The configuration record compiled into the application: backend URL and
// publishable key, placed in the provider scope at start-up.
#pragma once

#include <QString>

namespace zumbel {

struct ZumbelConfig {
    QString backendUrl;
    QString publishableKey;

    // The build's values (ZUMBEL_BACKEND_URL / ZUMBEL_PUBLISHABLE_KEY at configure time).
    static ZumbelConfig compiledIn();
};

} // namespace zumbel
