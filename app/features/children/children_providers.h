// The shared lists of children: the repository, the school's and a class's
// children, one child, and the children the signed-in user may see.
#pragma once

#include "app/data/models/child.h"
#include "app/data/repositories/children_repository.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <memory>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<ChildrenRepository>> childrenRepositoryProvider;

// Keyed by school id.
extern const platform::state::FutureProviderFamily<QList<Child>, QString> schoolChildrenProvider;
// Keyed by class id.
extern const platform::state::FutureProviderFamily<QList<Child>, QString> classChildrenProvider;
// Keyed by child id.
extern const platform::state::FutureProviderFamily<Child, QString> childDetailProvider;

// A teacher or relief teacher with a class sees that class's children; every
// other role the children of the first role's school; nobody without a role.
extern const platform::state::FutureProvider<QList<Child>> visibleChildrenProvider;

} // namespace zumbel
