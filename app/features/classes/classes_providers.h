// The shared lists of classes: the repository, the school's classes, one
// class, and the signed-in user's own class.
#pragma once

#include "app/data/models/school_class.h"
#include "app/data/repositories/classes_repository.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zumbel {

extern const platform::state::Provider<std::shared_ptr<ClassesRepository>> classesRepositoryProvider;

// The classes of the first role's school (empty without a user, role or school).
extern const platform::state::FutureProvider<QList<SchoolClass>> schoolClassesProvider;
// Keyed by class id.
extern const platform::state::FutureProviderFamily<SchoolClass, QString> classDetailProvider;
// The first role's class, if it names one.
extern const platform::state::FutureProvider<std::optional<QString>> myClassIdProvider;

} // namespace zumbel
