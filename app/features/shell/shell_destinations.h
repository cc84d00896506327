// Which shell destinations a user sees: by role and the school's modules.
#pragma once

#include "app/data/models/zumbel_role.h"
#include "app/features/school/school_modules.h"
#include "app/l10n/app_localizations.h"
#include "platform/ui/navigation_destination.h"

#include <QList>
#include <optional>

namespace zumbel {

struct ShellDestination {
    int branch;
    platform::ui::NavigationDestination destination;
};

QList<ShellDestination> shellDestinations(std::optional<ZumbelRole> role, const SchoolModules &modules,
                                          const AppLocalizations &texts);

// The position of branch among the destinations; the first when it is not shown.
int selectedPosition(const QList<ShellDestination> &destinations, int currentBranch);

} // namespace zumbel
