// The application's one URL router: the route table of every screen, the
// shell's nine branches, and the sign-in redirect re-checked on every
// authentication event and settled sign-in state.
#pragma once

#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "platform/router/router.h"
#include "platform/state/state.h"

#include <QObject>

namespace zumbel {

// Notifies the router on every authentication event and on every sign-in
// state that is not loading.
class AuthRefreshNotifier : public QObject {
    Q_OBJECT
public:
    explicit AuthRefreshNotifier(platform::state::Ref ref);

signals:
    void refresh();
};

// Where the sign-in state sends a location (compared without its query); none to stay.
std::optional<QString> signInRedirect(const platform::state::AsyncValue<std::optional<AppUser>> &state,
                                      const QString &path);

// The route table; screens are built over container.
platform::router::RouterConfig appRouterConfig(platform::state::ProviderContainer &container,
                                               const QString &initialLocation = QStringLiteral("/splash"));

// Installs the router over this table as the scope's routerProvider.
platform::state::Override appRouterOverride();

} // namespace zumbel
